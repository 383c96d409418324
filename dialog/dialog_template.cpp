/*
 * Reads a dialog's layout from a JSON resource picked by number into the template that BuildDialog
 * makes widgets from. Absent or mistyped fields fall back to defaults, but a resource that won't
 * open or a control of unknown kind gives a default-constructed template. Sizes and rectangles
 * stay in dialog units until BuildDialog scales them to the font.
 */
#include "dialog_template.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestrova::dialog {

namespace {

// The match is case-sensitive, and `kind` is left untouched when it fails.
bool KindFromName(const QString& name, ControlKind& kind) {
    static const std::pair<const char*, ControlKind> kinds[] = {
        {"static", ControlKind::Static},     {"group", ControlKind::GroupBox},
        {"button", ControlKind::PushButton}, {"check", ControlKind::CheckBox},
        {"combo", ControlKind::Combo},       {"edit", ControlKind::Edit},
        {"slider", ControlKind::Slider},     {"tab", ControlKind::TabControl},
        {"swatch", ControlKind::Swatch}};
    for (const auto& [text, value] : kinds) {
        if (name == QLatin1String(text)) {
            kind = value;
            return true;
        }
    }
    return false;
}

// Order is x, y, width, height; a lacking entry reads as 0, so [10, 20] gives an empty rectangle
// at (10, 20).
QRect RectFrom(const QJsonArray& values) {
    return QRect(values.at(0).toInt(), values.at(1).toInt(), values.at(2).toInt(), values.at(3).toInt());
}

}  // namespace

DialogTemplate LoadDialogTemplate(int id) {
    QFile file(QStringLiteral(":/templates/%1.json").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    DialogTemplate result;
    result.id = root.value("id").toInt();
    result.caption = root.value("caption").toString();
    const QJsonArray size = root.value("size").toArray();
    result.size = QSize(size.at(0).toInt(), size.at(1).toInt());
    for (const QJsonValue& value : root.value("controls").toArray()) {
        const QJsonObject object = value.toObject();
        ControlTemplate control;
        // One unknown kind also discards the controls already read.
        if (!KindFromName(object.value("kind").toString(), control.kind)) {
            return {};
        }
        // With -1, BuildDialog still creates the control but doesn't register it, so its key is
        // ignored too.
        control.id = object.value("id").toInt(-1);
        control.caption = object.value("text").toString();
        for (const QJsonValue& item : object.value("items").toArray()) {
            control.items << item.toString();
        }
        control.rect = RectFrom(object.value("rect").toArray());
        control.hidden = object.value("hidden").toBool();
        control.centred = object.value("centred").toBool();
        control.bordered = object.value("bordered").toBool();
        control.key = object.value("key").toString();
        control.ticked = object.value("ticked").toString(QStringLiteral("on"));
        control.slider = object.value("slider").toInt(0);
        result.controls.push_back(control);
    }
    return result;
}

}  // namespace kestrova::dialog
