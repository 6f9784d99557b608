#pragma once
/// LMXMLStringWriter: the service's streaming XML text writer. It appends start tags,
/// attributes, text, CDATA sections and end tags to an in-memory UTF-16 text, escaping what
/// needs escaping, and hands the text out as a BSTR. Label field XML, event XML and the abort
/// answer of the modify request are written with it.
///
///   ComPtr<ilmXMLStringWriter> w;
///   CreateXMLStringWriter(IID_PPV_ARGS(&w));
///   w->StartElement(u"A"); w->WriteAttributeLong(u"n", 1); w->EndElement(u"A");
///   CComBSTR xml; w->GetXML(&xml);
///
/// Failures answer an HRESULT with the thread's error object set ("<LMError" description).

#include <memory>
#include <string_view>
#include <vector>
#include "com/objectbase.h"
#include "com/stream.h"
#include "com/variant.h"

struct LMComException;

/// The writing operations. Names are element and attribute names, written as given; values
/// and text are escaped. An element is closed by naming it again: the writer keeps no stack.
struct ilmXMLWriter : ComInterface<IUnknown, MakeGuid("1A29EC4B-716A-42DD-B4C4-505294E89275")> {
    /// Whether start tags go on new lines indented by two blanks per open element (the default).
    virtual bool GetIndent() = 0;
    virtual void SetIndent(bool indent) = 0;
    /// Appends the XML declaration.
    virtual HRESULT StartDocument() = 0;
    /// Attributes follow their start tag directly ("Cannot write attributes outside of an
    /// element start" otherwise); a null name fails, a null value text is written as "".
    virtual HRESULT WriteAttribute(const OLECHAR* name, VARIANT value) = 0;
    virtual HRESULT WriteAttributeReal(const OLECHAR* name, double value) = 0;
    virtual HRESULT WriteAttributeLong(const OLECHAR* name, LONG value) = 0;
    virtual HRESULT WriteAttributeBool(const OLECHAR* name, bool value) = 0;
    virtual HRESULT WriteAttributeString(const OLECHAR* name, const OLECHAR* value) = 0;
    virtual HRESULT StartElement(const OLECHAR* name) = 0;
    /// Closes the innermost open element ("/>" when it has no content yet); fails when none is open.
    virtual HRESULT EndElement(const OLECHAR* name) = 0;
    /// Ends an open start tag with ">"; nothing otherwise.
    virtual HRESULT CloseStartTag() = 0;
    /// The text as CDATA, split where it holds "]]>"; nothing for null or empty text.
    virtual HRESULT WriteCData(const OLECHAR* text) = 0;
    virtual HRESULT WriteText(const OLECHAR* text) = 0;
    /// A whole element holding the value as text; an empty value gives "<name/>".
    virtual HRESULT WriteElement(const OLECHAR* name, VARIANT value) = 0;
    virtual HRESULT WriteElementReal(const OLECHAR* name, double value) = 0;
    virtual HRESULT WriteElementLong(const OLECHAR* name, LONG value) = 0;
    virtual HRESULT WriteElementBool(const OLECHAR* name, bool value) = 0;
    virtual HRESULT WriteElementString(const OLECHAR* name, const OLECHAR* value) = 0;
};

/// The writing operations and access to the text written.
struct ilmXMLStringWriter : ComInterface<ilmXMLWriter, MakeGuid("6C5F93D9-CAB9-4333-9F38-7659EEB80DD9")> {
    /// Appends count units of ready-made XML unchanged.
    virtual HRESULT AppendXML(const OLECHAR* text, ULONG count) = 0;
    /// Empties the text; open elements and flags stay, so use it with no element open.
    virtual HRESULT Reset() = 0;
    /// A new BSTR holding the text. E_OUTOFMEMORY (and null) when it cannot be made.
    virtual HRESULT GetXML(BSTR* xml) = 0;
    /// The length of the text in UTF-16 units.
    virtual ULONGLONG GetLength() = 0;
    /// Copies the text and a terminator into buffer, which holds GetLength() + 1 units.
    virtual HRESULT CopyXML(OLECHAR* buffer) = 0;
};

/// Makes a writer (indenting) and queries it for riid; callers ask for ilmXMLStringWriter.
/// E_OUTOFMEMORY or the query's failure leave *ppv null; E_POINTER for a null ppv.
HRESULT CreateXMLStringWriter(REFIID riid, void** ppv);

/// The writer. Its text grows in fixed chunks of kChunkLength units: appending never moves
/// text already written. Also a UTF-16 ISequentialStream that can only be written.
class LMXMLStringWriter : public ComObjectRoot<ilmXMLStringWriter, ISequentialStream> {
public:
    static constexpr size_t kChunkLength = 2056;

    bool GetIndent() override { return indent_; }
    void SetIndent(bool indent) override { indent_ = indent; }
    HRESULT StartDocument() override;
    HRESULT WriteAttribute(const OLECHAR* name, VARIANT value) override;
    HRESULT WriteAttributeReal(const OLECHAR* name, double value) override;
    HRESULT WriteAttributeLong(const OLECHAR* name, LONG value) override;
    HRESULT WriteAttributeBool(const OLECHAR* name, bool value) override;
    HRESULT WriteAttributeString(const OLECHAR* name, const OLECHAR* value) override;
    HRESULT StartElement(const OLECHAR* name) override;
    HRESULT EndElement(const OLECHAR* name) override;
    HRESULT CloseStartTag() override;
    HRESULT WriteCData(const OLECHAR* text) override;
    HRESULT WriteText(const OLECHAR* text) override;
    HRESULT WriteElement(const OLECHAR* name, VARIANT value) override;
    HRESULT WriteElementReal(const OLECHAR* name, double value) override;
    HRESULT WriteElementLong(const OLECHAR* name, LONG value) override;
    HRESULT WriteElementBool(const OLECHAR* name, bool value) override;
    HRESULT WriteElementString(const OLECHAR* name, const OLECHAR* value) override;

    HRESULT AppendXML(const OLECHAR* text, ULONG count) override;
    HRESULT Reset() override;
    HRESULT GetXML(BSTR* xml) override;
    ULONGLONG GetLength() override { return length_; }
    HRESULT CopyXML(OLECHAR* buffer) override;

    /// Always STG_E_ACCESSDENIED: the stream can only be written.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// Appends cb bytes as cb / 2 UTF-16 units; an odd cb fails.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    /// Number of chunks holding the text (tests watch the growth).
    size_t ChunkCount() const noexcept { return chunks_.size(); }

protected:
    LMXMLStringWriter() = default;

private:
    // The steps below raise LMComException through the calling operation's scope.
    void Append(const OLECHAR* text, size_t count);
    void Append(const OLECHAR* text);
    void AppendEscaped(std::u16string_view text);
    /// A non-empty text as CDATA sections.
    void AppendCData(std::u16string_view text);
    void AppendLineBreak(ULONG level);
    void OpenElement(LMComException& scope, const OLECHAR* name);
    void CloseElement(LMComException& scope, const OLECHAR* name);
    void CloseOpenStartTag();
    void WriteTextStep(std::u16string_view text);
    void WriteAttributeStep(LMComException& scope, const OLECHAR* name, std::u16string_view valueText);
    void WriteValueElementStep(LMComException& scope, const OLECHAR* name, std::u16string_view valueText);
    void WriteElementStringStep(LMComException& scope, const OLECHAR* name, std::u16string_view value);
    /// Copies the text into out (length_ units, no terminator).
    void CopyText(OLECHAR* out) const;

    bool startTagOpen_ = false;
    bool indent_ = true;
    bool lastWasEnd_ = false;
    ULONG depth_ = 0;
    std::vector<std::unique_ptr<OLECHAR[]>> chunks_;
    ULONGLONG length_ = 0;
};
