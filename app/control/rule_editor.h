#pragma once
// The rule editor: the dialog in which the user adds a sensor rule or changes
// one. It works on a copy of the rule (`RuleEditorState::r`), shows only the
// controls that fit the chosen trigger and action, and answers the whole copy
// on Save: every default key stays in it, and keys it does not know are kept
// as they came. It sends nothing and checks nothing.
//
// The controls are made once and brought up to date after every change, so
// that the focus and a slider being dragged stay where they are.

#include "app/shared/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumavex {

namespace ui {
class Dropdown;
class Label;
class Slider;
class Switch;
} // namespace ui

// What the editor is opened with.
struct RuleEditorInput {
    std::optional<Json> rule; // none for a new rule
    QString type = QStringLiteral("motion"); // the card's input type
    Json scenes = Json::array(); // objects with "id" and "name"
    bool stairs = false; // the light has the "stairway" effect
    bool alerts = false; // the controller can flash alerts
};

// The edited rule: the defaults in their order with the given rule's keys
// over them, its own keys after them.
class RuleEditorState {
public:
    explicit RuleEditorState(const RuleEditorInput& in);
    static Json defaults(const Json& scenes);
    // The first step of every build: a dimming rule needs a held button.
    void settle();

    Json r;
};

class RuleEditor : public QWidget {
    Q_OBJECT
public:
    // Its texts are in the language of `context` (the page).
    explicit RuleEditor(RuleEditorInput in, const QWidget* context = nullptr, QWidget* parent = nullptr);

    const Json& r() const { return m_state.r; }
    bool isNew() const { return !m_in.rule.has_value(); }
    // Brings the controls up to date with `r`.
    void build();

    // The choices of the trigger and action lists for the present rule.
    QStringList triggers() const;
    QStringList actions() const;

    // The alert colours, in their order.
    static const QList<QColor>& alertColors();

signals:
    // The rows shown changed: the dialog fits itself again.
    void rebuilt();

private:
    struct IntChoice {
        int value;
        QString label;
    };
    QWidget* _row(const QString& label, QWidget* control, const char* name);
    // A drop-down list of choices, showing the value when it is one of them
    // and the first choice otherwise, without writing that into `r`.
    ui::Dropdown* _dd(const char* name, const QString& accessibleName, std::function<void(const QString&)> onPick);
    void fill(ui::Dropdown* dd, const QStringList& keys, const std::function<QString(const QString&)>& label,
              const QString& value);
    void fillInts(ui::Dropdown* dd, const QList<IntChoice>& choices, const std::optional<int>& value);
    void change(const std::function<void()>& edit);
    QString t(const char* key) const;
    void makeView();

    RuleEditorInput m_in;
    RuleEditorState m_state;

    ui::Dropdown* m_trigger = nullptr;
    ui::Dropdown* m_cond = nullptr;
    QWidget* m_hoursRow = nullptr;
    ui::Dropdown* m_from = nullptr;
    ui::Dropdown* m_to = nullptr;
    ui::Dropdown* m_action = nullptr;
    QWidget* m_sceneRow = nullptr;
    ui::Dropdown* m_scene = nullptr;
    QWidget* m_levelRow = nullptr;
    ui::Label* m_levelValue = nullptr;
    ui::Slider* m_level = nullptr;
    QWidget* m_offRow = nullptr;
    ui::Dropdown* m_off = nullptr;
    QWidget* m_colorRow = nullptr;
    QList<QWidget*> m_colors;
    QWidget* m_fxRow = nullptr;
    ui::Dropdown* m_fx = nullptr;
    QWidget* m_ackRow = nullptr;
    ui::Switch* m_ack = nullptr;
    QWidget* m_forRow = nullptr;
    ui::Dropdown* m_for = nullptr;
    QWidget* m_reportRow = nullptr;
    ui::Switch* m_report = nullptr;
};

// Shows the editor as a dialog over the context's navigator: the rule on
// Save; nothing on Cancel, Escape or a click outside.
QCoro::Task<std::optional<Json>> editRule(QWidget* context, RuleEditorInput in);

} // namespace lumavex
