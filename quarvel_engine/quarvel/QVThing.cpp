/*
 * Tags each thing with the THING kind when built; listing it in a world takes a separate Init
 * call.
 */
#include "quarvel/QVThing.h"

#include "quarvel/QVWorld.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

QVThing::QVThing() { SetType(QVObjectType::THING); }

QVThing::QVThing(int n_id) : QVObject(n_id) { SetType(QVObjectType::THING); }

QVThing::~QVThing() { QVNotifyDestroyed(this); }

void QVThing::Init() { QVWorld::GetInstance()->RegisterThing(this); }

}  // namespace quarvel
