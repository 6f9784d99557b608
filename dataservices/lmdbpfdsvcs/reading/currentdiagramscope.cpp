// The scope that makes a diagram current for the host and for Main.
#include "reading/currentdiagramscope.h"

#include "main.h"

CurrentDiagramScope::CurrentDiagramScope(Main& owner, LMObject* diagram)
    : context_(owner.m_pContext), owner_(owner), previousCurrentDiagram_(owner.m_pCurrentDiagram)
{
    // First, so that a failure leaves nothing changed: a request on a diagram works at a case.
    owner_.AdoptDiagramCase(diagram);
    if (diagram && context_) {
        // Neither result is tested: a host that cannot say or change its current diagram
        // still lets the request work on the diagram it named.
        context_->GetCurrentDiagram(previousHostDiagram_.ReleaseAndGetAddressOf());
        context_->SetCurrentDiagram(diagram);
        restoreHost_ = true;
    }
    owner_.m_pCurrentDiagram = diagram;
}

CurrentDiagramScope::~CurrentDiagramScope()
{
    owner_.m_pCurrentDiagram = std::move(previousCurrentDiagram_);
    if (restoreHost_ && context_) context_->SetCurrentDiagram(previousHostDiagram_.Get());
}
