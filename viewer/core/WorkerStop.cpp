/*
 * Each thread holds up to two borrowed atomic flags; each scope binds one and its destructor
 * restores the pointer it replaced, so nested scopes unwind in reverse order.
 */
#include "viewer/core/WorkerStop.h"

#include "common/net/HttpForm.h"

namespace lks::viewer {

namespace {
thread_local const std::atomic<bool>* t_pStop = nullptr;
thread_local const std::atomic<bool>* t_pCancel = nullptr;
}

bool StopRequested()
{
    // Either bound flag alone counts; an unbound pointer counts as not stopped.
    return (t_pStop && t_pStop->load()) || (t_pCancel && t_pCancel->load());
}

CWorkerCancelScope::CWorkerCancelScope(const std::atomic<bool>& cancel) : m_pPrevious(t_pCancel)
{
    t_pCancel = &cancel;
}

CWorkerCancelScope::~CWorkerCancelScope()
{
    t_pCancel = m_pPrevious;
}

CWorkerStopScope::CWorkerStopScope(const std::atomic<bool>& stop) : m_pPrevious(t_pStop)
{
    t_pStop = &stop;
}

CWorkerStopScope::~CWorkerStopScope()
{
    t_pStop = m_pPrevious;
}

void BindToWorker(lks::net::CHttpForm& form)
{
    form.SetStopFlag(t_pStop);
    form.SetCancelFlag(t_pCancel);
}

}  // namespace lks::viewer
