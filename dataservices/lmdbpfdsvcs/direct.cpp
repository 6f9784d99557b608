/*
 * Holds the direction and link names as BSTRs, made together in the constructor and freed together
 * in the destructor; a failed allocation frees those already made and throws.
 */
#include "direct.h"

#include "lmcomexception.h"

namespace {

constexpr const OLECHAR* kDirectNames[Direct::kNameCount] = {
    u"Direction", u"StartLink", u"EndLink",       u"In",          u"Out",      u"Both",
    u"Normal",    u"Reverse",   u"Bidirectional", u"Unspecified", u"Positive", u"Negative",
};

} // namespace

Direct::Direct(Main* main) : m_pMain(main)
{
    LMTraceScope scope(u"Direct::Direct");
    for (size_t i = 0; i < kNameCount; ++i) {
        m_names[i] = SysAllocString(kDirectNames[i]);
        if (m_names[i]) continue;
        // The destructor does not run for an object whose constructor throws.
        while (i > 0) SysFreeString(m_names[--i]);
        // Drops the thread's pending error object, so that an older description is not taken for
        // this failure.
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
    }
}

Direct::~Direct()
{
    for (size_t i = kNameCount; i > 0; --i) SysFreeString(m_names[i - 1]);
}
