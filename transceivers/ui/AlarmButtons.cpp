/*
 * Builds the alarm on/off row of a debug dialog. The buttons belong to the dialog; the returned
 * layout belongs to whoever adds it.
 */
#include "transceivers/ui/AlarmButtons.h"

#include "platform/MessageDispatcher.h"

#include <QPushButton>

QHBoxLayout* MakeAlarmButtons(QWidget* dialog, unsigned onCommand, unsigned offCommand)
{
    auto* row = new QHBoxLayout;
    const struct
    {
        const char* text;
        const char* name;
        unsigned command;
    } buttons[] = {{"Alarm On", "alarmOn", onCommand}, {"Alarm Off", "alarmOff", offCommand}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, dialog);
        button->setObjectName(b.name);
        button->setAutoDefault(false);
        // The command is copied out because the lambda outlives the local table that b refers to.
        const unsigned command = b.command;
        QObject::connect(button, &QPushButton::clicked,
                         [command] { ::PostMessage(::GetMainWindow(), WM_COMMAND, command, 0); });
        row->addWidget(button);
    }
    return row;
}
