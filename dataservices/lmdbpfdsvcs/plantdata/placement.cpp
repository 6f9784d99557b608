// Placement readers: where an item stands, how it turns and mirrors, its scale, its box and its
// colour, from its Position, Scale, Extent and Presentation children.
#include <algorithm>
#include <cmath>
#include "dataservicemap.h"
#include "plantdata/isoimport.h"
#include "win/wintext.h"

namespace LMDBPFDSvcs {

namespace {

/// X and Y of the element, each divided by the divisor; false (nothing written) unless both are
/// finite numbers.
bool ReadPoint(LMComException& scope, IXMLDOMElement* element, double divisor, double* x, double* y)
{
    double rx = 0.0, ry = 0.0;
    if (!element || !ReadAttributeReal(scope, element, u"X", &rx) || !ReadAttributeReal(scope, element, u"Y", &ry))
        return false;
    *x = rx / divisor;
    *y = ry / divisor;
    return true;
}

} // namespace

LONG ReferenceRotation(double rx, double ry)
{
    if (std::fabs(rx) < 1e-7) return ry < 0 ? -90 : 90;
    // atan(1.0) is an eighth of a turn; the quotient is finite, so the angle is within +-90.
    LONG rotation = static_cast<LONG>(std::trunc(std::atan(ry / rx) / std::atan(1.0) * 45.0));
    if (rx < 0) rotation += ry > 0 ? 180 : -180;
    return rotation;
}

bool GetPosition(ImportState& import, IXMLDOMElement* item, Placement& placement)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetPosition", 2);
    placement.reflected = false;
    ComPtr<IXMLDOMElement> position = SelectChild(scope, item, u"Position");
    if (!position) return false;
    ComPtr<IXMLDOMElement> location = SelectChild(scope, position, u"Location");
    if (ReadPoint(scope, location, import.coordinateDivisor, &placement.x, &placement.y)) placement.located = true;
    // Only the direction of a Reference counts, so it is not divided.
    double rx = 0.0, ry = 0.0;
    if (ReadPoint(scope, SelectChild(scope, position, u"Reference"), 1.0, &rx, &ry))
        placement.rotation = ReferenceRotation(rx, ry);
    if (ComPtr<IXMLDOMElement> axis = SelectChild(scope, position, u"Axis")) {
        CComBSTR z = GetAttributeText(scope, axis, u"Z");
        if (!z.IsNull() && _wtol(z) < 0) {
            placement.reflected = true;
            placement.rotation += placement.rotation < 1 ? 180 : -180;
        }
    }
    return true;
}

void GetScale(ImportState&, IXMLDOMElement* item, double* scale)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetScale", 2);
    if (ComPtr<IXMLDOMElement> element = SelectChild(scope, item, u"Scale")) ReadAttributeReal(scope, element, u"X", scale);
}

bool GetExtent(ImportState& import, IXMLDOMElement* item, double* minX, double* minY, double* maxX, double* maxY)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetExtent", 2);
    ComPtr<IXMLDOMElement> extent = SelectChild(scope, item, u"Extent");
    if (!extent) return false;
    ReadPoint(scope, SelectChild(scope, extent, u"Min"), import.coordinateDivisor, minX, minY);
    ReadPoint(scope, SelectChild(scope, extent, u"Max"), import.coordinateDivisor, maxX, maxY);
    return true;
}

bool GetPresentation(ImportState&, IXMLDOMElement* item, ComPtr<IXMLDOMElement>& presentation)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetPresentation", 2);
    presentation = SelectChild(scope, item, u"Presentation");
    return static_cast<bool>(presentation);
}

LONG GetColor(ImportState& import, IXMLDOMElement* item)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetColor", 2);
    ComPtr<IXMLDOMElement> presentation;
    if (!GetPresentation(import, item, presentation)) return -1;
    uint32_t colour = 0;
    int shift = 0;
    for (const OLECHAR* name : {u"R", u"G", u"B"}) {
        double component = 0.0;
        if (!ReadAttributeReal(scope, presentation, name, &component)) return -1;
        // Above 1 a component would carry into the next one's byte; below -1 it would overflow.
        auto value = static_cast<LONG>(std::trunc(std::clamp(component, -1.0, 1.0) * 255.0));
        // A negative component fills every higher bit, so the colour is negative and not applied.
        colour |= static_cast<uint32_t>(value) << shift;
        shift += 8;
    }
    return static_cast<LONG>(colour);
}

} // namespace LMDBPFDSvcs
