// A text laid out for drawing once, and again only when it or its font
// changes: the echogram's scale and marker labels are drawn every ping.
#pragma once

#include <QFont>
#include <QStaticText>
#include <QString>

struct SLaidOutText
{
    void Set(const QString& value, const QFont& font);

    QString text;
    QFont laidFor;
    QStaticText laidOut;
};
