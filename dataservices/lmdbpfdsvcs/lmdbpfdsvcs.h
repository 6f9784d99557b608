#pragma once
/// The module's type library: its identity, the coclass Main and its dual interface
/// ILMDBPFDSvcsMain, and the services objects Main makes for a diagram (DiagramServices,
/// ILMDiagramServices) and a diagram set (DocumentSetServices, ILMDocumentSetServices), as
/// scripts and the host see them.

#include "com/dispatch.h"

/// The type library "LMDBPFDSvcs", version 38.0.
inline constexpr GUID LIBID_LMDBPFDSvcs = MakeGuid("{2B3E5A71-8C4D-4F19-A6E2-7D1F0B9C3E58}");
inline constexpr WORD kLMDBPFDSvcsMajorVersion = 38;
inline constexpr WORD kLMDBPFDSvcsMinorVersion = 0;
/// The coclass Main, created by the ProgIDs "LMDBPFDSvcs.Main" and "LMDBPFDSvcs.Main.380".
inline constexpr CLSID CLSID_Main = MakeGuid("{5E8A2C44-1B7F-4D63-9E05-3A6C8F2D7B19}");

/// The automation interface of Main, for scripts and the host.
struct ILMDBPFDSvcsMain : ComInterface<IDispatch, MakeGuid("{9A4F1E37-62C8-4B0D-8E5A-F13D7C20B6A4}")> {
    /// Tells open diagrams that a new object was created on them.
    virtual HRESULT UpdateDiagramsWithNewObject(IDispatch* pObject) = 0;
    virtual HRESULT CreateDocumentSet(BSTR strName, VARIANT vBasedOnId, IDispatch** ppNewDocumentSet) = 0;
    virtual HRESULT CreateDiagram(BSTR strName, VARIANT vCaseId, VARIANT vSheetWidth, VARIANT vSheetHeight,
                                  VARIANT vSheetSize, VARIANT vDocumentSet, IDispatch** ppNewDiagram) = 0;
    /// Tells open diagrams that an object shown on them was modified.
    virtual HRESULT UpdateDiagramsWithObject(VARIANT vObjectID) = 0;
    virtual HRESULT TransferDataOnTemplate(BSTR strTemplateName, VARIANT vTemplateID, VARIANT vSourceID) = 0;
    virtual HRESULT ListDrawingTemplates(BSTR* strTemplateDoc) = 0;
    virtual HRESULT PackageImport(VARIANT_BOOL bStarted, VARIANT vDiagramId, VARIANT_BOOL bUseExisting,
                                  VARIANT_BOOL bFastImport) = 0;
    virtual HRESULT LinkFlowsheets(VARIANT vSheetConnector1Id, VARIANT vDiagram1Id, VARIANT vSheetConnector2Id,
                                   VARIANT vDiagram2Id) = 0;
    virtual HRESULT ChangeDiagramDimensionSet(BSTR bsNewDimension) = 0;
};

/// What scripts do with one diagram. The coclass DiagramServices is made only by Main (the
/// host's object services for kind 7), never through a class factory.
inline constexpr CLSID CLSID_DiagramServices = MakeGuid("{C3D18F52-7A04-4E6B-B291-5F0E8A3C6D47}");
struct ILMDiagramServices : ComInterface<IDispatch, MakeGuid("{4B7E2D90-13A5-4C8F-9D61-E0F23B58A7C2}")> {
    virtual HRESULT SubmitDiagram() = 0;
    virtual HRESULT CheckDiagram() = 0;
    virtual HRESULT IssueDiagram(BSTR strRevisionLevel, BSTR strIssueReason) = 0;
    virtual HRESULT RenameDiagram(BSTR strName) = 0;
    virtual HRESULT DeleteDiagram(VARIANT vStatus) = 0;
    virtual HRESULT CreateLabelSymbol(BSTR strSymbolName, VARIANT vCaseId, double dX, double dY, VARIANT vScale,
                                      VARIANT vRotation, VARIANT vReflection, VARIANT vCategory, VARIANT vLabelledItem,
                                      VARIANT vAttachX, VARIANT vAttachY, VARIANT vAttachIndex,
                                      VARIANT vAttachParameter, VARIANT vThisDocumentOnly) = 0;
    /// The diagram's objects: a new array of VARIANTs (VT_DISPATCH) with lower bound 1.
    virtual HRESULT DiagramObjects(SAFEARRAY** psaObjects) = 0;
    virtual HRESULT GetRealFieldsWithUOM(BSTR* vXml) = 0;
};

/// What scripts do with one diagram set (the host's object services for kind 8).
inline constexpr CLSID CLSID_DocumentSetServices = MakeGuid("{8E5A0C37-D26F-4193-A7B4-2C9F61E0D853}");
struct ILMDocumentSetServices : ComInterface<IDispatch, MakeGuid("{F06B4A18-5C92-47D3-B8E0-93A7D2C415E6}")> {
    virtual HRESULT RenameDocumentSet(BSTR strName) = 0;
    virtual HRESULT DeleteDocumentSet() = 0;
};

/// The library's, the interfaces' and the coclasses' facts (names, DISPIDs, help strings).
extern const TypeLibraryFacts kLMDBPFDSvcsLibrary;
extern const TypeFacts kILMDBPFDSvcsMainFacts;
extern const TypeFacts kMainClassFacts;
extern const TypeFacts kILMDiagramServicesFacts;
extern const TypeFacts kDiagramServicesClassFacts;
extern const TypeFacts kILMDocumentSetServicesFacts;
extern const TypeFacts kDocumentSetServicesClassFacts;
