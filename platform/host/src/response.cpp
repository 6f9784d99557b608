#include "hostimpl/response.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "hostimpl/filetext.h"
#include "win/winutf.h"

namespace lmhost {
namespace {

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string Decimal(long long v) { return Ascii(std::to_string(v)); }
std::u16string Decimal(unsigned long long v) { return Ascii(std::to_string(v)); }

/// "%.16g" without the process locale.
std::u16string Real(double v)
{
    if (std::isnan(v)) return u"nan";
    if (std::isinf(v)) return v < 0 ? u"-inf" : u"inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    return Ascii(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

std::u16string Currency(long long units)
{
    return Real(static_cast<double>(units) / 10000.0);
}

std::u16string Decimal128(const DECIMAL& d)
{
    if (d.Hi32 != 0) return Real(0.0); // beyond 64 bits: no exact form kept
    double v = static_cast<double>(d.Lo64) / std::pow(10.0, d.scale);
    return Real(d.sign ? -v : v);
}

std::string ReadFileBytes(const std::u16string& path)
{
    std::ifstream in(std::filesystem::path(ToUtf8(path)), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

/// Makes the description the thread's error object; false when it cannot be made.
bool SetErrorDescription(const std::u16string& description)
{
    ComPtr<ICreateErrorInfo> create;
    ComPtr<IErrorInfo> info;
    if (FAILED(CreateErrorInfo(&create)) || !create) return false;
    CComBSTR text(description);
    create->SetDescription(text);
    if (FAILED(create.As(&info))) return false;
    SetErrorInfo(0, info);
    return true;
}

} // namespace

std::u16string RenderField(const VARIANT& value)
{
    const VARIANT* v = &value;
    while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    const bool ref = (v->vt & VT_BYREF) != 0;
    if (ref && !v->byref) return {};
    switch (v->vt & ~VT_BYREF) {
    case VT_I1: return Decimal(static_cast<long long>(ref ? *v->pcVal : v->cVal));
    case VT_UI1: return Decimal(static_cast<long long>(ref ? *v->pbVal : v->bVal));
    case VT_I2: return Decimal(static_cast<long long>(ref ? *v->piVal : v->iVal));
    case VT_UI2: return Decimal(static_cast<long long>(ref ? *v->puiVal : v->uiVal));
    case VT_I4: return Decimal(static_cast<long long>(ref ? *v->plVal : v->lVal));
    case VT_UI4: return Decimal(static_cast<long long>(ref ? *v->pulVal : v->ulVal));
    case VT_INT: return Decimal(static_cast<long long>(ref ? *v->pintVal : v->intVal));
    case VT_UINT: return Decimal(static_cast<long long>(ref ? *v->puintVal : v->uintVal));
    case VT_I8: return Decimal(static_cast<long long>(ref ? *v->pllVal : v->llVal));
    case VT_UI8: return Decimal(static_cast<unsigned long long>(ref ? *v->pullVal : v->ullVal));
    case VT_R4: return Real(ref ? *v->pfltVal : v->fltVal);
    case VT_R8: return Real(ref ? *v->pdblVal : v->dblVal);
    case VT_DATE: return Real(ref ? *v->pdate : v->date);
    case VT_CY: return Currency(ref ? v->pcyVal->int64 : v->cyVal.int64);
    case VT_DECIMAL: return ref ? Decimal128(*v->pdecVal) : std::u16string(); // by value it overlays the VARIANT
    case VT_BOOL: return (ref ? *v->pboolVal : v->boolVal) ? u"1" : u"0";
    case VT_BSTR: return std::u16string(TextOf(ref ? *v->pbstrVal : v->bstrVal));
    default: return {}; // empty, null, error, objects, arrays
    }
}

std::u16string Escape(std::u16string_view text, EscapeFor place)
{
    // Only a value between quotes must keep its quotes, and its line breaks and tabs, which a
    // reader would otherwise turn into blanks.
    const bool attribute = place == EscapeFor::Attribute;
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const char16_t* reference = nullptr;
        switch (c) {
        case u'&': reference = u"&amp;"; break;
        case u'<': reference = u"&lt;"; break;
        case u'>': reference = u"&gt;"; break;
        case u'"': reference = attribute ? u"&quot;" : nullptr; break;
        case u'\r': reference = attribute ? u"&#13;" : nullptr; break;
        case u'\n': reference = attribute ? u"&#10;" : nullptr; break;
        case u'\t': reference = attribute ? u"&#9;" : nullptr; break;
        default: break;
        }
        if (reference) out += reference;
        else out += c;
    }
    return out;
}

// ---- ResponseRecordImpl

HRESULT ResponseRecordImpl::SetField(BSTR name, VARIANT value)
{
    if (TextOf(name).empty()) return E_INVALIDARG;
    std::u16string key(TextOf(name));
    std::u16string text = RenderField(value);
    for (auto& f : fields_) {
        if (f.first == key) {
            f.second = std::move(text);
            return S_OK;
        }
    }
    fields_.emplace_back(std::move(key), std::move(text));
    return S_OK;
}

HRESULT ResponseRecordImpl::Clear()
{
    fields_.clear();
    return S_OK;
}

std::u16string ResponseRecordImpl::Attributes() const
{
    std::u16string out;
    for (const auto& [name, text] : fields_) {
        out += u' ';
        out += name;
        out += u"=\"";
        out += Escape(text, EscapeFor::Attribute);
        out += u'"';
    }
    return out;
}

// ---- ResponseWriterImpl

namespace {
/// A page of a large diagram is hundreds of kilobytes of text, and every request has a new
/// writer: made afresh, the body's buffer came from memory the allocator had given back to the
/// system after the last request, and faulting its pages in again cost a tenth of a small
/// diagram's reading road. Each thread keeps one buffer, up to a bound, for its next writer.
constexpr size_t kKeptBufferChars = size_t{2} << 20; // 4 MB
thread_local std::u16string t_keptBuffer;
/// The record's attributes; a record of another implementation has none we can read.
std::u16string AttributesOf(ResponseRecord* record)
{
    ComPtr<IHostResponseRecord> own = QueryTo<IHostResponseRecord>(record);
    return own ? own->Self()->Attributes() : std::u16string();
}
} // namespace

ResponseWriterImpl::~ResponseWriterImpl() { KeepBuffer(); }

void ResponseWriterImpl::KeepBuffer()
{
    Piece* best = nullptr;
    for (Piece& p : body_) {
        const size_t capacity = p.text.capacity();
        if (capacity <= kKeptBufferChars && capacity > t_keptBuffer.capacity() &&
            (!best || capacity > best->text.capacity()))
            best = &p;
    }
    if (!best) return;
    best->text.clear();
    t_keptBuffer = std::move(best->text);
}

void ResponseWriterImpl::Append(std::u16string_view text)
{
    if (!body_.empty() && body_.back().file < 0) {
        body_.back().text += text;
        return;
    }
    std::u16string piece = std::exchange(t_keptBuffer, {});
    piece.assign(text);
    body_.push_back({std::move(piece), -1});
}

HRESULT ResponseWriterImpl::Begin()
{
    begun_ = true;
    return S_OK;
}

HRESULT ResponseWriterImpl::End()
{
    while (!open_.empty()) {
        Append(u"</" + open_.back() + u">");
        open_.pop_back();
    }
    return S_OK;
}

HRESULT ResponseWriterImpl::NewRecord(ResponseRecord** ppRecord)
{
    if (!ppRecord) return E_POINTER;
    *ppRecord = nullptr;
    ComPtr<CComObject<ResponseRecordImpl>> record = MakeComObject<ResponseRecordImpl>();
    *ppRecord = record.Detach();
    return S_OK;
}

HRESULT ResponseWriterImpl::OpenGroup(BSTR name, ResponseRecord* pRecord)
{
    if (TextOf(name).empty()) return E_INVALIDARG;
    std::u16string n(TextOf(name));
    Append(u"<" + n + AttributesOf(pRecord) + u">");
    open_.push_back(std::move(n));
    return S_OK;
}

HRESULT ResponseWriterImpl::CloseGroup(BSTR name)
{
    if (open_.empty()) return S_FALSE;
    if (!TextOf(name).empty() && TextOf(name) != open_.back()) return E_INVALIDARG;
    Append(u"</" + open_.back() + u">");
    open_.pop_back();
    return S_OK;
}

HRESULT ResponseWriterImpl::AddElement(BSTR name, ResponseRecord* pRecord, BSTR text)
{
    if (TextOf(name).empty()) return E_INVALIDARG;
    std::u16string n(TextOf(name));
    if (TextOf(text).empty())
        Append(u"<" + n + AttributesOf(pRecord) + u"/>");
    else
        Append(u"<" + n + AttributesOf(pRecord) + u">" + Escape(TextOf(text), EscapeFor::Text) + u"</" + n + u">");
    return S_OK;
}

HRESULT ResponseWriterImpl::WriteText(BSTR text)
{
    if (!TextOf(text).empty()) Append(TextOf(text)); // straight into the body: pages are large
    return S_OK;
}

HRESULT ResponseWriterImpl::AttachFile(BSTR path, VARIANT flag)
{
    if (TextOf(path).empty()) return E_INVALIDARG;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(ToUtf8(TextOf(path))), ec))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // Read and checked now: a file the answer cannot carry fails the request while it can
    // still be rolled back, and the answer holds what the request saw.
    FileText read = DecodeXmlFileText(ReadFileBytes(std::u16string(TextOf(path))));
    if (!read.ok) {
        const std::u16string why = u"The attached file " + std::u16string(TextOf(path)) + u" " + read.problem;
        if (refusal_.empty()) refusal_ = why;
        SetErrorDescription(why);
        return kRefusedAttachment;
    }
    files_.push_back({std::u16string(TextOf(path)), flag.vt == VT_BOOL && flag.boolVal != VARIANT_FALSE,
                      std::move(read.text)});
    body_.push_back({{}, static_cast<int>(files_.size() - 1)});
    return S_OK;
}

HRESULT ResponseWriterImpl::Settle(HRESULT served) const
{
    if (FAILED(served) || refusal_.empty()) return served;
    SetErrorDescription(refusal_);
    return kRefusedAttachment;
}

std::u16string ResponseWriterImpl::Document() const
{
    // A page of a large diagram is a few hundred kilobytes: room for the text pieces is made
    // once, rather than by doubling (five copies of the page as it grew).
    size_t size = 32;
    for (const Piece& p : body_) size += p.text.size();
    for (const AttachedFile& f : files_) size += f.path.size() + f.text.size() + 32; // before escaping
    for (const std::u16string& name : open_) size += name.size() + 3;
    std::u16string out;
    out.reserve(size);
    out = u"<Response>";
    for (const Piece& p : body_) {
        if (p.file < 0) {
            out += p.text;
            continue;
        }
        const AttachedFile& f = files_[static_cast<size_t>(p.file)];
        out += u"<AttachedFile Path=\"" + Escape(f.path, EscapeFor::Attribute) + u"\">" +
               Escape(f.text, EscapeFor::Text) + u"</AttachedFile>";
    }
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) out += u"</" + *it + u">";
    out += u"</Response>";
    return out;
}

void ResponseWriterImpl::Reset()
{
    KeepBuffer();
    body_.clear();
    open_.clear();
    files_.clear();
    refusal_.clear();
    begun_ = false;
}

// ---- ResponseImpl

HRESULT ResponseImpl::FinalConstruct()
{
    writer_ = MakeComObject<ResponseWriterImpl>();
    return S_OK;
}

HRESULT ResponseImpl::GetWriter(ResponseWriter** ppWriter)
{
    if (!ppWriter) return E_POINTER;
    ComPtr<ResponseWriter> w(writer_.Get());
    *ppWriter = w.Detach();
    return S_OK;
}

HRESULT ResponseImpl::MarkActionStart(LONG action, VARIANT)
{
    marks_.push_back(action);
    return S_OK;
}

} // namespace lmhost
