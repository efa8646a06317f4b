/*
 * Passes TYPE_AGENT up when built and calls quarvel::QVNotifyDestroyed when destroyed.
 */
#include "CAgent.h"

#include "quarvel/qvlifetime.h"

CAgent::CAgent() : CAgentBound<CSimObject>(TYPE_AGENT) {}

CAgent::~CAgent() { quarvel::QVNotifyDestroyed(this); }
