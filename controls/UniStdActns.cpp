/*
 * Routes the hint action's Assign through the set's shared AssignAction helper.
 */
#include "controls/UniStdActns.h"

void TUniHintAction::Assign(const TPersistent& source) { AssignAction(this, source); }
