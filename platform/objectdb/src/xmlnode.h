#pragma once
// The class library file's elements as its readers take them: parsed once into a flat table of
// elements and attributes, one reading of an attribute and one test of an element's name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace objectdb {

class XmlNode;

/// A parsed file. Every process reads the class library as it opens a plant, and libxml2's tree
/// costs a node, an attribute and a copy of each value (some 9,000 allocations for the file):
/// here the elements and attributes are two tables and the names and values one buffer.
class XmlFile {
public:
    /// Parses the text; false with libxml2's message when it is not well-formed XML.
    bool Parse(std::string_view xml, std::string& error);
    /// The root element; empty before a successful parse.
    XmlNode Root() const;

private:
    friend class XmlNode;
    friend class XmlFileBuilder;
    struct Span {
        uint32_t offset = 0, size = 0;
    };
    struct Attribute {
        Span name, value;
    };
    struct Element {
        Span name;
        int line = 0;
        uint32_t firstAttribute = 0, attributeCount = 0;
        uint32_t firstChild = 0, nextSibling = 0; ///< indices of elements; 0 for none (the root is 0)
    };
    std::string_view Text(Span s) const { return std::string_view(text_).substr(s.offset, s.size); }

    std::string text_;
    std::vector<Element> elements_;
    std::vector<Attribute> attributes_;
};

/// An element of a parsed file; false for none.
class XmlNode {
public:
    XmlNode() = default;
    explicit operator bool() const { return file_ != nullptr; }
    std::string_view Name() const { return file_->Text(Get().name); }
    int Line() const { return Get().line; }
    XmlNode FirstChild() const { return At(Get().firstChild); }
    XmlNode Next() const { return At(Get().nextSibling); }
    /// Whether the element has the attribute, whatever its value.
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    /// The attribute's value (UTF-8, references replaced); empty when absent.
    std::string_view Prop(std::string_view name) const
    {
        const XmlFile::Attribute* a = Find(name);
        return a ? file_->Text(a->value) : std::string_view();
    }

private:
    friend class XmlFile;
    XmlNode(const XmlFile* file, uint32_t index) : file_(file), index_(index) {}
    XmlNode At(uint32_t index) const { return index ? XmlNode(file_, index) : XmlNode(); }
    const XmlFile::Element& Get() const { return file_->elements_[index_]; }
    const XmlFile::Attribute* Find(std::string_view name) const
    {
        const XmlFile::Element& e = Get();
        for (uint32_t i = e.firstAttribute; i < e.firstAttribute + e.attributeCount; ++i)
            if (file_->Text(file_->attributes_[i].name) == name) return &file_->attributes_[i];
        return nullptr;
    }

    const XmlFile* file_ = nullptr;
    uint32_t index_ = 0;
};

inline XmlNode XmlFile::Root() const { return elements_.empty() ? XmlNode() : XmlNode(this, 0); }

/// The attribute's value; empty when absent.
inline std::string_view Prop(const XmlNode& node, std::string_view name) { return node.Prop(name); }

/// Whether the node is an element of that name.
inline bool IsElement(const XmlNode& node, std::string_view name) { return node && node.Name() == name; }

} // namespace objectdb
