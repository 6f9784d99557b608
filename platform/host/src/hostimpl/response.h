#pragma once
/// The response object, its writer and records: the writer renders the answer as a <Response>
/// document, text appended as the calls come.

#include <string>
#include <utility>
#include <vector>
#include "host/response.h"
#include "hostimpl/dispatchless.h"

namespace lmhost {

/// A field value as the answer shows it: integers in decimal, reals "%.16g" ('.' always),
/// booleans "1"/"0", text as is; empty, null, error, objects and arrays as an empty text.
/// Dates and currency render as their real value; values held by reference are followed.
std::u16string RenderField(const VARIANT& value);
/// Where escaped text goes: an attribute value escapes & < > " and CR LF TAB as character
/// references, element content & < > only.
enum class EscapeFor { Attribute, Text };
std::u16string Escape(std::u16string_view text, EscapeFor place);
/// The two places by name, as the writer and lmqhost's own report use them.

class ResponseRecordImpl;

/// Tells the host's own records from others: the writer reads fields only from its own.
struct IHostResponseRecord : ComInterface<IUnknown, MakeGuid("E46ABF58-5C1B-4ADE-9DA7-3C4A6BFE6AC6")> {
    virtual const ResponseRecordImpl* Self() const = 0;
};

class ResponseRecordImpl : public ComObjectRoot<DispatchLess<ResponseRecord>, IHostResponseRecord> {
public:
    const ResponseRecordImpl* Self() const override { return this; }
    HRESULT SetField(BSTR name, VARIANT value) override;
    HRESULT Clear() override;

    /// The fields as attributes, in the order first set: ` name="value"`...
    std::u16string Attributes() const;

private:
    std::vector<std::pair<std::u16string, std::u16string>> fields_;
};

/// AttachFile's refusal of a file whose text XML cannot carry: HRESULT_FROM_WIN32(ERROR_INVALID_DATA).
inline constexpr HRESULT kRefusedAttachment = HRESULT_FROM_WIN32(13);

/// A file attached to the answer, with its text as read when it was attached.
struct AttachedFile {
    std::u16string path;
    bool flag = false;
    std::u16string text;
};

class ResponseWriterImpl : public ComObjectRoot<DispatchLess<ResponseWriter>> {
public:
    ~ResponseWriterImpl() override;

    HRESULT Begin() override;
    HRESULT End() override;
    HRESULT NewRecord(ResponseRecord** ppRecord) override;
    HRESULT OpenGroup(BSTR name, ResponseRecord* pRecord) override;
    HRESULT CloseGroup(BSTR name) override;
    HRESULT AddElement(BSTR name, ResponseRecord* pRecord, BSTR text) override;
    HRESULT WriteText(BSTR text) override;
    /// Reads the file now, decoded as an XML parser would (hostimpl/filetext.h). A file whose
    /// text XML cannot carry is not attached: kRefusedAttachment, the
    /// thread's error object naming the file, and the refusal is kept for Settle.
    HRESULT AttachFile(BSTR path, VARIANT flag) override;

    /// The request's outcome: its own HRESULT when it failed, else the first refusal of a file
    /// it attached (made the thread's error object again: the service may have cleared it,
    /// since it does not test AttachFile's result), else its own HRESULT.
    HRESULT Settle(HRESULT served) const;

    /// The whole answer: <Response> holding what was written, groups still open closed, and one
    /// <AttachedFile Path="..."> holding the text of each attached file at its place.
    std::u16string Document() const;
    /// Whether anything was written (a call other than Begin and End).
    bool HasContent() const { return !body_.empty(); }
    const std::vector<AttachedFile>& AttachedFiles() const { return files_; }
    /// Starts over with an empty answer.
    void Reset();

private:
    /// Body pieces; an attached file is a placeholder resolved by Document().
    struct Piece {
        std::u16string text;
        int file = -1;
    };
    void Append(std::u16string_view text);
    /// Hands the largest text buffer to the thread's next writer (see response.cpp).
    void KeepBuffer();

    std::vector<Piece> body_;
    std::vector<std::u16string> open_;
    std::vector<AttachedFile> files_;
    std::u16string refusal_; ///< why the first refused file was refused; empty: none was
    bool begun_ = false;
};

/// The response object of one request.
class ResponseImpl : public ComObjectRoot<DispatchLess<LMQResponse>> {
public:
    HRESULT FinalConstruct();
    HRESULT GetWriter(ResponseWriter** ppWriter) override;
    HRESULT MarkActionStart(LONG action, VARIANT reserved) override;

    ResponseWriterImpl& Writer() { return *writer_; }
    /// The actions marked, in order.
    const std::vector<LONG>& MarkedActions() const { return marks_; }

private:
    ComPtr<CComObject<ResponseWriterImpl>> writer_;
    std::vector<LONG> marks_;
};

} // namespace lmhost
