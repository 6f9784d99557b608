#pragma once
/// Fixture builder: objects and values in a few lines, for tests and sample plants. Writes go
/// through the store's rules (ownership, inverses); failures throw std::runtime_error naming
/// the class or attribute, since a fixture that cannot be built is a bug in the test.

#include <string_view>
#include "objectdb/store.h"

namespace objectdb {

class Builder {
public:
    explicit Builder(Store& store) : store_(store) {}

    /// A new object of the class (any case).
    ObjectId Create(std::u16string_view className);
    /// A new object added to holder's attribute (its owner when the attribute owns).
    ObjectId CreateIn(ObjectId holder, std::u16string_view attribute, std::u16string_view className);
    /// Stores a value (index 0: the first / the single value; caseQualifier -1: base).
    Builder& Set(ObjectId id, std::u16string_view attribute, const VARIANT& value, LONG index = 0,
                 LONG caseQualifier = LM_CASE_BASE);
    Builder& SetText(ObjectId id, std::u16string_view attribute, std::u16string_view text, LONG caseQualifier = LM_CASE_BASE);
    Builder& SetObject(ObjectId id, std::u16string_view attribute, ObjectId value);
    /// Appends an object value.
    Builder& Add(ObjectId id, std::u16string_view attribute, ObjectId value);
    Builder& Name(ObjectId id, std::u16string_view name);

    /// A small diagram: a diagram in a document set with a current schematic frame holding two
    /// symbols of two plant items, a connector between them (Start/End features, representing
    /// a connection) and a label symbol owned by symbol 1 and listed in the frame.
    struct Diagram {
        ObjectId documentSet, diagram, schematic;
        ObjectId item1, item2, connection;
        ObjectId symbol1, symbol2, connector, start, end;
        ObjectId labelSymbol, label;
    };
    Diagram SmallDiagram();

private:
    LONG SlotOf(ObjectId id, std::u16string_view attribute) const;
    Store& store_;
};

} // namespace objectdb
