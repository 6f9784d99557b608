#include "main.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "requests.h"
#include "win/wintext.h"

namespace {

TEST(RequestMap, SixtyDistinctRequestsEndedByAnEntryWithoutHandler)
{
    const DataServiceMapEntry<Main>* map = Main::GetDataServiceMap();
    std::set<std::u16string> folded;
    size_t count = 0;
    for (; map[count].handler; ++count) {
        std::u16string name(map[count].name);
        for (auto& c : name)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        EXPECT_TRUE(folded.insert(name).second) << "duplicate entry " << count;
        EXPECT_EQ(map[count].abortHandler != nullptr, _wcsicmp(map[count].name, u"RadAzuDiagram::Modify") == 0);
    }
    EXPECT_EQ(count, 60u);
    EXPECT_EQ(std::u16string(map[0].name), u"RadAzuConfig::GetConfiguration");
    EXPECT_EQ(std::u16string(map[27].name), u"RadAzuDiagram::Modify");
    EXPECT_EQ(map[27].handler, &LMDBPFDSvcs::ModifyDiagramGraphics);
    EXPECT_EQ(std::u16string(map[59].name), u"RadAzuDiagram::DeleteFromDiagram");
    EXPECT_EQ(map[60].name[0], u'\0');
}

TEST(RequestMap, LookupIgnoresCaseButNotBlanks)
{
    const DataServiceMapEntry<Main>* map = Main::GetDataServiceMap();
    EXPECT_EQ(FindDataServiceRequest<Main>(u"radazudiagram::opendiagram"), &map[24]);
    EXPECT_EQ(FindDataServiceRequest<Main>(u"RadAzuDiagram::OpenDiagram ")->handler, nullptr);
    EXPECT_EQ(FindDataServiceRequest<Main>(nullptr)->handler, nullptr);
    EXPECT_EQ(FindDataServiceRequest<Main>(static_cast<const DataServiceMapEntry<Main>*>(nullptr), u"x"), nullptr);
}

} // namespace
