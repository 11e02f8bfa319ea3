#pragma once
// A screen for a web page that the system's browser shows: opening the
// screen hands the address to the browser, and the screen itself says where
// the page went and offers to open it again.
//
// Only http:// and https:// addresses are handed on: the address comes from
// a controller or a page of the app, and another scheme (file:, a custom
// handler) would have the desktop start something other than a browser.

#include "app/ui/page.h"

#include <QString>

#include <functional>

namespace lumavex::ui {

class Button;
class Label;

class WebPage : public Page {
    Q_OBJECT
public:
    // What starts the browser. The program's own hands the address to the
    // desktop (no shell in between); tests put in a recorder.
    using UrlOpener = std::function<void(const QString& url)>;
    static void setUrlOpener(UrlOpener opener);
    static UrlOpener defaultUrlOpener();

    WebPage(QString title, QString url, QWidget* parent = nullptr);

    const QString title;
    const QString url;

    // Hands the address to the browser, if it is a web address; no answer is
    // awaited and a failure to start shows nothing.
    void _open();
    // Whether an address may be handed to the browser.
    static bool isWebAddress(const QString& url);

    // None for an address that is never handed on: nothing to open again.
    Button* openAgainButton() const { return m_again; }
    Label* textLabel() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Label* m_text;
    Button* m_again = nullptr;
    bool m_opened = false;
};

} // namespace lumavex::ui
