#pragma once
/// The relations of labels, stated once over the store (labelrules.cpp): what a label may label
/// which object each of its definitions shows, and the diagrams it needs a definition for. The keeper writes what these rules answer and
/// refuses what they refuse; the check of a whole plant compares what the plant holds with them.

#include <vector>
#include "objectdb/drawnrules.h"
#include "objectdb/store.h"

namespace topology {

class LabelRules {
public:
    using ObjectId = objectdb::ObjectId;

    /// What is wrong with what a label labels.
    enum class Target {
        Fits,            ///< nothing, a free annotation or a drawn item presenting a plant object, on the label's frame
        PresentsNothing, ///< not a drawn item that presents a plant object, nor a free annotation
        OtherFrame,      ///< a drawn item that could be labelled, on a frame that is not the label's
    };

    explicit LabelRules(const objectdb::Store& store);

    /// Whether the id names a live object of the class (one being deleted counts as gone).
    bool IsLabel(ObjectId id) const { return Is(id, label_); }
    bool IsDefinition(ObjectId id) const { return Is(id, definition_); }
    bool IsDrawn(ObjectId id) const { return Is(id, drawn_); }

    /// The drawn item the label labels ("LabelledObject"), or 0.
    ObjectId Labelled(ObjectId label) const;
    /// Whether the label may label what it labels: a drawn item on the label's own frame that
    /// presents a plant object, or a free annotation there; not a primitive, a label, an end or an
    /// arrow, which show nothing a label could show.
    Target TargetOf(ObjectId label) const;
    /// The object the label's definitions show: what its labelled drawing presents; 0 when it
    /// labels nothing, a free annotation or a drawing that presents nothing (its definitions then
    /// bind what they were made with).
    ObjectId Shown(ObjectId label) const;
    /// The label's definitions ("Labels"), in order.
    std::vector<ObjectId> Definitions(ObjectId label) const;
    /// Where a definition binds its object: the lowest node position whose "NodeIndices" value
    /// names a "NodeObjects" value (the first node of its template, which the nodes bound after
    /// it are reached from). Positions are 1-based value positions; all 0 when it binds nothing.
    struct Binding {
        LONG indexValue = 0;  ///< the "NodeIndices" value that names it
        LONG objectValue = 0; ///< the "NodeObjects" value named
        ObjectId object = 0;  ///< the live object held there; 0 when the object bound was deleted
        bool Binds() const { return indexValue != 0; }
    };
    Binding BindingOf(ObjectId definition) const;
    /// The diagrams that show the label: the documents whose current frame is the label's
    /// ("Documents"), less those its "HiddenOn" names.
    std::vector<ObjectId> ShowingDiagrams(ObjectId label) const;
    /// Whether the definition is for the diagram: its "DiagramId", read in the diagram's default
    /// case (that case's value when it has one, else the base value), names the diagram.
    bool IsFor(ObjectId definition, ObjectId diagram) const;
    /// The diagrams that show the label and find no definition of it for them: a label has one
    /// for each. None for a label without definitions, a bare note that shows no fields anywhere.
    std::vector<ObjectId> Undefined(ObjectId label) const;

    /// The first object an object attribute of the object holds (base values), or 0.
    ObjectId Held(ObjectId id, std::u16string_view attribute) const;
    /// The live objects the attribute lists, in order.
    std::vector<ObjectId> Listed(ObjectId id, std::u16string_view attribute) const;

private:
    bool Is(ObjectId id, const objectdb::ClassDef* cls) const;

    const objectdb::Store& store_;
    const objectdb::ClassDef* label_;
    const objectdb::ClassDef* definition_;
    const objectdb::ClassDef* drawn_;
    const objectdb::ClassDef* annotation_;
    const objectdb::ClassDef* primitive_;
    const objectdb::ClassDef* feature_;
    const objectdb::ClassDef* arrow_;
    const objectdb::DrawnRules& frames_;
};

} // namespace topology
