#include "viewer/core/WorkerStop.h"

#include "common/net/HttpForm.h"

namespace lks::viewer {

namespace {
thread_local const std::atomic<bool>* t_pStop = nullptr;
}

const std::atomic<bool>* CurrentStopFlag()
{
    return t_pStop;
}

bool StopRequested()
{
    return t_pStop && t_pStop->load();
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
}

}  // namespace lks::viewer
