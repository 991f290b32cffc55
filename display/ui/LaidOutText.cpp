/*
 * Keeps a QStaticText laid out for one text and font, and redoes the layout only when either
 * differs from the last Set.
 */
#include "display/ui/LaidOutText.h"

#include <QTransform>

void SLaidOutText::Set(const QString& value, const QFont& font)
{
    if (value == text && font == laidFor)
        return;
    text = value;
    laidFor = font;
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setText(value);
    laidOut.prepare(QTransform(), font);
}
