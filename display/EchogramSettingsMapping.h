// The echogram settings dialog's values, as its controls hold them, made
// from an echogram document's settings, and the settings made from the
// values on OK. Each dialog template has its own buttons: the TVG group
// names other types, and only the QY templates know side-scan, slope,
// the contour line and the values that follow them.
//
// Plain translation: the caller holds the document's settings lock.
#pragma once

#include "display/EchogramDoc.h"

class CEchogramSettingsMapping
{
public:
    using Values = CEchogramDoc::SettingsDialogValues;

    static bool IsQYTemplate(int templateId);
    // The values of the document's settings for this dialog template;
    // with noise compensation the picture shows without TVG and the
    // noise values are edited too. The external depth lists and the
    // pinger mode are not settings and are left as they are.
    static Values FromDocument(const CEchogramDoc& doc, int templateId, bool noiseCompensation);
    // The document's settings from the values of an OK.
    static void ToDocument(const Values& v, CEchogramDoc& doc);

private:
    static int EchogramKindOf(const CEchogramDoc& doc, bool qy);
    static void TakeGainAndChecks(const Values& v, CEchogramDoc& doc, bool qy);
    static void TakeEchogramKind(int kind, CEchogramDoc& doc, bool qy);
    static void TakeBottomLine(int bottomLine, CEchogramDoc& doc, bool qy);
    static void TakeQYValues(const Values& v, CEchogramDoc& doc);
};
