#pragma once
// The about screen: the app's name and version, a warning when the firewall
// keeps the controllers' announcements out, the update tile, and the way to
// the maker's web site, privacy policy, terms of use and the open-source
// licences.

#include "app/ui/list_row.h"
#include "app/ui/page.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace lumavex {

// The app's name as the about screen and the licence screen show it.
QString appName();
// The footer line under the about screen, also the licence screen's legal line.
QString aboutFooter();

// Pushes the web page screen with the title of the text key and the address
// over the context's navigator; completes when that screen is closed.
QCoro::Task<> openPage(QWidget* context, QString titleKey, QString url);

// The update tile: checks when first shown unless a check of this run has
// got an answer; a tap downloads an offered update, else checks again, and
// does nothing while a check runs.
class UpdateTile : public ui::ListRow {
    Q_OBJECT
public:
    explicit UpdateTile(QWidget* parent = nullptr);

    bool checking() const { return m_checking; }
    bool failed() const { return m_failed; }
    // Whether the last answered check found an update (skipped or not).
    static bool offered();

    // One check, the tile redrawn before and after.
    QCoro::Task<> check();
    void tap();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    bool m_checking = false;
    bool m_failed = false;
    bool m_shown = false;
};

class AboutPage : public ui::Page {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);

    // Whether the listener that the home screen keeps running looks blocked
    // for the known lights' online flags.
    static bool firewallBlocks();

    QWidget* firewallTile() const { return m_firewall; }
    UpdateTile* updateTile() const { return m_update; }
    ui::ListRow* websiteTile() const { return m_website; }
    ui::ListRow* privacyTile() const { return m_privacy; }
    ui::ListRow* termsTile() const { return m_terms; }
    ui::ListRow* licensesTile() const { return m_licenses; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows the firewall tile (and its divider) when the listener looks blocked.
    void buildFirewall();

    QWidget* m_firewall = nullptr;
    QWidget* m_firewallDivider = nullptr;
    UpdateTile* m_update = nullptr;
    ui::ListRow* m_website = nullptr;
    ui::ListRow* m_privacy = nullptr;
    ui::ListRow* m_terms = nullptr;
    ui::ListRow* m_licenses = nullptr;
};

// The open-source components of the program with their licences; the Qt row
// opens Qt's own licence dialog.
class LicensesPage : public ui::Page {
    Q_OBJECT
public:
    explicit LicensesPage(QWidget* parent = nullptr);
};

} // namespace lumavex
