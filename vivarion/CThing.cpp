/*
 * Constructs things with kind code TYPE_THING; destruction calls QVNotifyDestroyed.
 */
#include "CThing.h"

#include "quarvel/qvlifetime.h"

CThing::CThing() : CEngineBound<CSimObject, quarvel::QVThing>(TYPE_THING) {}

CThing::~CThing() { quarvel::QVNotifyDestroyed(this); }
