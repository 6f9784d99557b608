#pragma once
/// The template store: one file per template in a folder of our own format (README.md), read
/// on first use and kept. The COM objects it hands out read the loaded data.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "host/templates.h"
#include "objectdb/objectdb.h"
#include "hostimpl/dispatchless.h"

namespace lmhost {

struct RouteStepData {
    std::u16string name;
    std::u16string cls;
    std::u16string view; ///< the class view a route's first step starts in; empty: the class's own
    LONG position = -1;  ///< where a label binds the step's object; -1: walked, never bound
};

struct FieldData {
    std::u16string name;
    std::u16string dataType;
    std::u16string attribute;
    std::vector<std::pair<std::u16string, std::u16string>> units; ///< unit set -> unit text
    std::vector<RouteStepData> route;
    // What the data fields read (README, "Field definitions").
    LONG id = -1;                 ///< the field's number when the file gives none
    LONG attributeId = -1;
    LONG defaultState = 0;
    LONG alignment = 0;
    LONG unitIndex = -1;          ///< -1: the field has no units field
    LONG caseSlot = 0;
    LONG qualifierSlot = -1;
    LONG routeStart = -1;         ///< the route's first, positioned node; -1: steps only
    std::vector<std::u16string> options;
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> classOptions; ///< class -> options
};

struct DatasheetNodeData {
    LONG position = 0;
    std::u16string cls;
    std::u16string name;
    std::vector<LONG> children; ///< positions of the nodes directly below
};

/// A node of a label template, or a page of a datasheet template: datasheet nodes and fields.
struct NodeGroupData {
    std::u16string id;          ///< a page's id; empty for a template node
    bool absent = false;        ///< a template node that holds a place only (GetNode gives none)
    std::vector<LONG> nodes;    ///< positions of its datasheet nodes, in order
    std::vector<FieldData> fields;
    std::vector<std::u16string> unitsFields; ///< the unit family of each units field, in order
};

struct ClassViewData {
    std::u16string name;
    std::vector<std::u16string> classes;
};

struct TemplateData {
    std::u16string id;
    std::u16string name;
    std::u16string kind;                        ///< "Label" or "Datasheet"
    std::optional<ClassViewData> classView;
    std::map<LONG, DatasheetNodeData> nodes;    ///< every datasheet node, by position
    std::vector<LONG> roots;                    ///< positions of the top-level datasheet nodes
    std::vector<NodeGroupData> templateNodes;
    std::vector<NodeGroupData> pages;
};

/// Reads one template file; false with a message naming the file, line and fault.
bool LoadTemplateFile(const std::string& path, TemplateData& out, std::u16string& message);
bool LoadTemplateText(std::string_view xml, const std::string& name, TemplateData& out, std::u16string& message);

/// What the templates need of the database: classes by name, and a new label definition.
struct TemplateEnvironment {
    std::function<ComPtr<LMClass>(std::u16string_view name)> findClass;
    /// A class view by name (a declared view before a class's own); null when there is none.
    std::function<ComPtr<LMView>(std::u16string_view name)> findView;
    /// A unit family by name; null when the class library declares none.
    std::function<ComPtr<LMUnitClass>(std::u16string_view name)> findUnitFamily;
    std::function<HRESULT(const TemplateData& data, LMObject* diagram, LMObject* bound, LONG caseId,
                          LMObject** definition)>
        createDefinition;
};

class TemplateStoreImpl : public ComObjectRoot<DispatchLess<LMQTemplateStore>> {
public:
    /// folder holds "<id>.xml" template files; drawingFolder the drawing-template files (both
    /// UTF-8 paths; a missing "/" is added).
    TemplateStoreImpl(std::string folder, std::string drawingFolder, std::shared_ptr<TemplateEnvironment> env);

    HRESULT GetTemplate(BSTR id, VARIANT reserved, LMQTemplate** result) override;
    HRESULT GetFolder(BSTR* folder) override;

private:
    std::string FileFor(std::u16string_view id) const;

    std::string folder_;
    std::string drawingFolder_;
    std::shared_ptr<TemplateEnvironment> env_;
    std::map<std::u16string, std::shared_ptr<const TemplateData>> loaded_;
};

/// A template object over loaded data (the store's, or a test's).
ComPtr<LMQTemplate> MakeTemplate(std::shared_ptr<const TemplateData> data, std::shared_ptr<TemplateEnvironment> env);

} // namespace lmhost
