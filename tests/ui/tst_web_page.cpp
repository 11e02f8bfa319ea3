// The web page screen: the browser is started once when the screen is shown
// and once more per press of its button, with the address as it came; only
// web addresses are handed on.

#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/web_page.h"

#include <QLocale>
#include <QTest>

using namespace lumavex;

class TestWebPage : public QObject {
    Q_OBJECT

    QStringList m_opened;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        ui::WebPage::setUrlOpener([this](const QString& url) { m_opened << url; });
    }
    void init() { m_opened.clear(); }
    void cleanupTestCase() { ui::WebPage::setUrlOpener({}); }

    void opensOnShowAndPerPress()
    {
        ui::Navigator nav;
        nav.setRoot(new ui::Page);
        nav.resize(480, 640);
        nav.show();
        const QString url = QStringLiteral("http://192.168.1.20:8080/path?x=1&y=%20");
        auto* page = new ui::WebPage(QStringLiteral("Desk"), url);
        QVERIFY(m_opened.isEmpty());
        auto task = nav.push(page);
        QTRY_COMPARE(m_opened, QStringList{url});
        QCOMPARE(page->appBar()->title(), QStringLiteral("Desk"));
        QCOMPARE(page->textLabel()->text(), QStringLiteral("This page opened in your web browser:\n") + url);
        QCOMPARE(page->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(page->openAgainButton()->text(), QStringLiteral("Open again"));
        // Shown again (the window hidden and back) does not open it again.
        nav.hide();
        nav.show();
        QTest::qWait(20);
        QCOMPARE(m_opened.size(), 1);
        QTest::mouseClick(page->openAgainButton(), Qt::LeftButton);
        QTest::mouseClick(page->openAgainButton(), Qt::LeftButton);
        QCOMPARE(m_opened, (QStringList{url, url, url}));
        // Back: the opener's wait ends.
        nav.pop(page);
        QTRY_VERIFY(task.isReady());
        QCOMPARE(m_opened.size(), 3);
    }

    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://10.0.0.5/" << true;
        QTest::newRow("https") << "https://example.org/a" << true;
        QTest::newRow("upper case scheme") << "HTTP://10.0.0.5/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom handler") << "ms-settings:network" << false;
        QTest::newRow("no host") << "http:///x" << false;
        QTest::newRow("leading blank") << " http://10.0.0.5/" << false;
        QTest::newRow("not a url") << "http://a b/" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QCOMPARE(ui::WebPage::isWebAddress(url), opened);
        ui::WebPage page(QStringLiteral("x"), url);
        page._open();
        QCOMPARE(m_opened, opened ? QStringList{url} : QStringList{});
        // The screen says what became of the address.
        const QString said = opened ? QStringLiteral("This page opened in your web browser:\n")
                                    : QStringLiteral("This address was not opened: only web addresses (http or "
                                                     "https) are.\n");
        QCOMPARE(page.textLabel()->text(), said + url);
        // Nothing is offered to open where nothing was opened.
        QCOMPARE(page.findChild<ui::Button*>(QStringLiteral("web.openAgain")) != nullptr, opened);
        QCOMPARE(page.openAgainButton() != nullptr, opened);
    }
};

QTEST_MAIN(TestWebPage)
#include "tst_web_page.moc"
