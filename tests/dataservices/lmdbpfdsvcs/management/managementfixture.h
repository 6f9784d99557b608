#pragma once
// Fixture of the diagram management tests: Main in a host with a template store (the label rules
// fixture), answers parsed into a DOM, and what the database holds before and after a request.

#include <algorithm>
#include <string>
#include <vector>
#include "reading/readingfixture.h"
#include "rules/labelrulesfixture.h"
#include "win/winutf.h"

class ManagementTest : public LabelRulesTest {
protected:
    /// The ids of the instances of a class and its subclasses, ascending.
    std::vector<LONG> Instances(const OLECHAR* className)
    {
        SortedIdSet ids;
        main->GetAllInstanceIds(className, &ids);
        return std::vector<LONG>(ids.begin(), ids.end());
    }
    /// Everything a creation may make: diagrams, frames, sets and drawing-template instances.
    std::vector<std::vector<LONG>> Made()
    {
        return {Instances(u"Diagram"), Instances(u"Schematic"), Instances(u"DocumentSet"), Instances(u"DrawingTemplate")};
    }
    /// The ids among `after` that `before` does not hold.
    static std::vector<LONG> New(const std::vector<LONG>& before, const std::vector<LONG>& after)
    {
        std::vector<LONG> added;
        for (LONG id : after)
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        return added;
    }

    /// A single value read at the qualifier as XML text; "<unset>" when it holds none.
    std::u16string Value(LONG id, const OLECHAR* name, LONG qualifier = LM_CASE_BASE)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, qualifier, attribute);
        CComVariant value;
        attribute->GetValue(CComVariant(), CComVariant(), &value);
        return VariantUtil::HasValue(value) ? std::u16string(GetAttributeXMLTextBSTR(attribute).View()) : u"<unset>";
    }
    std::u16string ClassOf(LONG id) { return std::u16string(GetClassName(GetObjectClass(Obj(id))).View()); }

    /// A diagram of the class named name, with a current frame of its own.
    objectdb::ObjectId DiagramWithFrame(const OLECHAR* name, const OLECHAR* cls = u"Diagram")
    {
        objectdb::ObjectId diagram = DiagramWithFrames({1}, cls);
        Build().SetText(diagram, u"DocumentName", name);
        return diagram;
    }

    /// A request of one Document naming the object id, with more attributes.
    lmhost::CallResult Request(const OLECHAR* name, objectdb::ObjectId id, const std::u16string& more = u"",
                               const std::u16string& client = u"")
    {
        return host->Call(name, u"<Document ServerReference=\"" + ToUtf16(std::to_string(id)) + u"\"" + more + u"/>",
                          client);
    }
    lmhost::CallResult Submit(objectdb::ObjectId id, const std::u16string& more = u"")
    {
        return Request(u"DwgManagement::SubmitDiagram", id, more);
    }
    /// "Status/ErrorCode/text" of a review answer's Document.
    static std::u16string Answer(const lmhost::CallResult& r)
    {
        ParsedXml answer(r.document);
        auto documents = answer.Select(u"/Response/Document");
        if (documents.size() != 1) return u"<" + ToUtf16(std::to_string(documents.size())) + u" answers>";
        CComBSTR text;
        documents[0]->get_text(&text);
        return ParsedXml::AttrOf(documents[0], u"Status") + u"/" + ParsedXml::AttrOf(documents[0], u"ErrorCode") +
               u"/" + std::u16string(text.View());
    }

    /// A diagram "P-1" (Status 1) whose current frame draws symbols a and b and whose MarkUp
    /// lists a mark-up line and a plain line, which is no mark-up.
    struct Drawn {
        objectdb::ObjectId diagram, frame, a, b, markUp, plainLine;
    };
    Drawn DrawReviewedDiagram()
    {
        Drawn d{};
        d.diagram = DiagramWithFrame(u"P-1");
        d.frame = HeldId(d.diagram, u"CurrentSchematic");
        objectdb::Builder build = Build();
        build.Set(d.diagram, u"Status", CComVariant(LONG(1)));
        d.a = build.CreateIn(d.frame, u"DrawnElements", u"ObjectSymbol");
        d.b = build.CreateIn(d.frame, u"DrawnElements", u"ObjectSymbol");
        d.markUp = build.Create(u"Line");
        d.plainLine = build.Create(u"Line");
        build.Set(d.markUp, u"MarkUp", CComVariant(true)).Add(d.frame, u"MarkUp", d.markUp).Add(d.frame, u"MarkUp", d.plainLine);
        return d;
    }
    /// The operations the diagrams announce (NotifyOperation), each as its code and, for an array
    /// argument, ":" and its texts joined by ",".
    void WatchOperations(std::vector<std::u16string>& operations, HRESULT vetoIssue = S_OK)
    {
        host->Library().RegisterMethod(u"Diagram", u"NotifyOperation", [&operations, vetoIssue](LMObject*, SAFEARRAY* args, VARIANT*) {
            CComVariant code, argument;
            for (LONG i : {1, 2})
                SafeArrayGetElement(args, &i, i == 1 ? static_cast<VARIANT*>(&code) : static_cast<VARIANT*>(&argument));
            std::u16string text = ToUtf16(std::to_string(code.lVal));
            if (argument.vt == (VT_ARRAY | VT_VARIANT)) {
                LONG lower = 0, upper = -1;
                SafeArrayGetLBound(argument.parray, 1, &lower);
                SafeArrayGetUBound(argument.parray, 1, &upper);
                for (LONG i = lower; i <= upper; ++i) {
                    CComVariant element;
                    SafeArrayGetElement(argument.parray, &i, &element);
                    text += (i == lower ? u":" : u",") + std::u16string(element.bstrVal ? element.bstrVal : u"");
                }
            }
            operations.push_back(text);
            return code.lVal == 9 ? vetoIssue : S_OK;
        });
    }

    /// A client "bob" has the diagram open.
    void OpenElsewhere(objectdb::ObjectId diagram)
    {
        host->Run([&] { return Obj(diagram)->AddUser(2, CComVariant(u"1")); }, u"bob");
    }
    /// A drawing connector on the frame linked to another diagram.
    void ConnectToAnotherDiagram(objectdb::ObjectId frame)
    {
        objectdb::ObjectId connector = Build().CreateIn(frame, u"DrawnElements", u"DrawingConnector");
        Build().SetObject(connector, u"LinkedDiagram", DiagramWithFrame(u"Elsewhere"));
    }

    /// The texts of the failures the service reported to the host.
    static std::vector<std::u16string> Errors(const lmhost::CallResult& r)
    {
        return Texts(r, lmhost::HostMessage::Kind::Error);
    }
};
