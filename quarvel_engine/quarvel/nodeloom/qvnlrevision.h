#ifndef QUARVEL_NODELOOM_QVNLREVISION_H
#define QUARVEL_NODELOOM_QVNLREVISION_H

namespace quarvel {

// Counts the changes to what a think step walks: a grid's cells, a
// component's links and place, a connection's ends and weight, the recursion
// flag, and the end of any of them. A think step that prepared its walk
// compares the count after each call that may run a script's code.
inline unsigned long g_nNLRevision = 0;

inline unsigned long QVNLRevision() { return g_nNLRevision; }
inline void QVNLChanged() { ++g_nNLRevision; }

// Counts the recursive inputs queued on components from outside a prepared
// walk (the walk queues its own without counting): it learns from the count
// which columns may have inputs waiting.
inline unsigned long g_nNLQueued = 0;

inline unsigned long QVNLQueued() { return g_nNLQueued; }
inline void QVNLQueuedOne() { ++g_nNLQueued; }

}  // namespace quarvel

#endif
