// The lists the database derives instead of storing.
#include "viewsfixture.h"

namespace objectdb::test {
namespace {

// Follows the list through none, one and two items by changing the connection's links and their
// Item, then checks that the list refuses direct writes.
TEST_F(ViewsTest, ConnectionTerminatorsAreTheItemsOfItsLinks)
{
    ComPtr<LMObject> conn = Make(u"Conn");
    ComPtr<LMAttribute> terminators = Attr(conn.Get(), u"Terminators");
    LONG count = -1;
    terminators->GetValueCount(&count);
    EXPECT_EQ(count, 0);

    ComPtr<LMObject> other = Make(u"Item");
    for (auto [linkName, target] : {std::pair{u"StartLink", item.Get()}, {u"EndLink", other.Get()}}) {
        ComPtr<LMObject> link = Make(u"Link");
        Attr(conn.Get(), linkName)->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(link.Get())));
        // Only the start link gets its item here. The end link is attached without one, to show
        // that a link alone adds no terminator.
        if (target == item.Get())
            Attr(link.Get(), u"Item")->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(target)));
    }
    terminators->GetValueCount(&count);
    EXPECT_EQ(count, 1); // the end link names no item yet
    ComPtr<LMObject> endLink;
    CComVariant v;
    // The loop's own pointer to the end link is gone, so the link is read back from the
    // connection.
    Attr(conn.Get(), u"EndLink")->GetValue(CComVariant(), CComVariant(), &v);
    Attr(QueryTo<LMObject>(v.pdispVal).Get(), u"Item")
        ->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(other.Get())));
    // The attribute object fetched at the start is asked again and sees the new item.
    terminators->GetValueCount(&count);
    ASSERT_EQ(count, 2);
    CComVariant first, second;
    // Positions start at 1, and the start link's item comes before the end link's.
    terminators->GetValue(CComVariant(LONG{1}), CComVariant(), &first);
    terminators->GetValue(CComVariant(LONG{2}), CComVariant(), &second);
    EXPECT_EQ(Id(QueryTo<LMObject>(first.pdispVal).Get()), Id(item.Get()));
    EXPECT_EQ(Id(QueryTo<LMObject>(second.pdispVal).Get()), Id(other.Get()));
    // Position 3 is just past the two items, so this tries to append by index; the next call tries
    // to append by adding.
    EXPECT_EQ(terminators->PutValue(CComVariant(LONG{3}), CComVariant(), CComVariant(static_cast<IDispatch*>(item.Get()))),
              E_ACCESSDENIED);
    EXPECT_EQ(terminators->AddObjectValue(CComVariant(static_cast<IDispatch*>(item.Get())), CComVariant(), CComVariant(), nullptr),
              E_ACCESSDENIED);
}

} // namespace
} // namespace objectdb::test
