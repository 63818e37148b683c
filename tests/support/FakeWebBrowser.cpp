#include "FakeWebBrowser.h"

#include "Errors.h"

namespace orvanta::test {

void TFakeWebBrowser::Navigate(const QString& AURL)
{
    if (FailNavigations > 0) {
        --FailNavigations;
        throw EOrvantaError(QStringLiteral("The browser cannot load \"%1\".").arg(AURL));
    }
    Navigations.append(AURL);
    Pending = AURL;
    HasPending = true;
}

void TFakeWebBrowser::AddPage(const QString& AURL, TDocument ADocument)
{
    ADocument.URL = AURL;
    FPages.insert(AURL, std::make_shared<const TDocument>(std::move(ADocument)));
}

void TFakeWebBrowser::AddPage(const QString& AURL, TDocumentPtr ADocument)
{
    FPages.insert(AURL, std::move(ADocument));
}

bool TFakeWebBrowser::LoadRequested()
{
    if (!HasPending)
        return false;
    HasPending = false;
    const auto Found = FPages.constFind(Pending);
    FDocument = Found != FPages.cend()
                    ? *Found
                    : std::make_shared<const TDocument>(MakeHTMLDocument(
                          Pending, QStringLiteral("<html><head></head><body>Not found</body></html>")));
    return true;
}

TDocument MakeHTMLDocument(const QString& AURL, const QString& AHTML)
{
    TDocument Document;
    Document.URL = AURL;
    Document.rootOuterHTML = AHTML;
    return Document;
}

TDocument MakeItemDocument(const QString& AURL, const TRMSItemPage& ARecord)
{
    TForm Form;
    Form.name = QStringLiteral("regist_newitem");
    Form.elements.reserve(TRMSItemPage::FieldCount);
    for (const TRMSItemPageField& Field : TRMSItemPage::Fields)
        Form.elements.push_back(TFormElement{Field.Name, QString(), QStringLiteral("INPUT"),
                                             QStringLiteral("text"), ARecord.*Field.Member, false});
    TDocument Document = MakeHTMLDocument(
        AURL, QStringLiteral("<html><head></head><body><form name=\"regist_newitem\"></form></body></html>"));
    Document.forms.push_back(std::move(Form));
    return Document;
}

} // namespace orvanta::test
