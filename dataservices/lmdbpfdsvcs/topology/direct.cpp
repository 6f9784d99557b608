#include "topology/direct.h"

#include "lmcomexception.h"
#include "nametable.h"

namespace {

constexpr const OLECHAR* kDirectNames[Direct::kNameCount] = {
    u"Direction", u"StartLink", u"EndLink",       u"In",          u"Out",      u"Both",
    u"Normal",    u"Reverse",   u"Bidirectional", u"Unspecified", u"Positive", u"Negative",
};

} // namespace

Direct::Direct(Main* main) : m_pMain(main)
{
    LMTraceScope scope(u"Direct::Direct");
    MakeNameTable(scope, LM_LOCATION, m_names, kDirectNames);
}
