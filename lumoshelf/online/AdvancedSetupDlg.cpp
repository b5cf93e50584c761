/*
 * Dialog for the server URL and the proxy: the constructor builds the form, fills it from the
 * stored server settings and wires the buttons. Toggling the proxy box enables or disables the
 * address and port fields; Reset refills the form with the default server and no proxy without
 * storing anything. accept checks the port and, when the proxy is on, its address, then writes the
 * URL and the proxy to the settings; a refused value keeps the dialog open with that field focused
 * and selected.
 */
#include "online/AdvancedSetupDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "online/ServerSettings.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

AdvancedSetupDlg::AdvancedSetupDlg(QWidget* parent, CLXSettingsStore& settings,
                                   UserPrompts& prompts)
    : QDialog(parent),
      settings_(settings),
      prompts_(prompts),
      url_(new QLineEdit),
      useProxy_(new QCheckBox(tr("Access the Internet using a pro&xy server"))),
      addressLabel_(new QLabel(uiString(ids::kProxyAddressLabel))),
      address_(new QLineEdit),
      portLabel_(new QLabel(uiString(ids::kProxyPortLabel))),
      port_(new QLineEdit) {
    setWindowTitle(tr("Advanced Setup"));
    setModal(true);
    // Object names let the fields and the reset button be found by name, as with findChild.
    url_->setObjectName("url");
    url_->setMinimumWidth(360);
    useProxy_->setObjectName("useProxy");
    address_->setObjectName("proxyAddress");
    port_->setObjectName("proxyPort");
    port_->setMaximumWidth(80);
    // Buddies make the & shortcuts in the labels move focus to their fields.
    addressLabel_->setBuddy(address_);
    portLabel_->setBuddy(port_);

    auto* urlLabel = new QLabel(tr("Server &URL:"));
    urlLabel->setBuddy(url_);
    auto* grid = new QGridLayout;
    grid->addWidget(urlLabel, 0, 0);
    // The URL spans the three columns right of its label, and the proxy box a whole row.
    grid->addWidget(url_, 0, 1, 1, 3);
    grid->addWidget(useProxy_, 1, 0, 1, 4);
    grid->addWidget(addressLabel_, 2, 0);
    grid->addWidget(address_, 2, 1);
    grid->addWidget(portLabel_, 2, 2);
    grid->addWidget(port_, 2, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* resetButton = buttons->addButton(tr("&Reset"), QDialogButtonBox::ResetRole);
    resetButton->setObjectName("reset");
    // The widgets were created without a parent; setting this layout on the dialog reparents them,
    // so the dialog owns and deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Tab goes through the fields and then the buttons, as they read: the button box leaves the
    // buttons added to it out of its own order.
    QWidget* previous = port_;
    for (QWidget* button : {static_cast<QWidget*>(resetButton),
                            static_cast<QWidget*>(buttons->button(QDialogButtonBox::Ok)),
                            static_cast<QWidget*>(buttons->button(QDialogButtonBox::Cancel))}) {
        setTabOrder(previous, button);
        previous = button;
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &AdvancedSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(resetButton, &QPushButton::clicked, this, &AdvancedSetupDlg::reset);
    connect(useProxy_, &QCheckBox::toggled, this, &AdvancedSetupDlg::showProxyEnabled);

    const ServerSettings server = ReadServerSettings(settings_);
    url_->setText(toQString(ServerAddress(server)));
    address_->setText(toQString(server.proxyHost));
    // A stored port of 0 leaves the box empty rather than showing 0.
    if (server.proxyPort != 0) port_->setText(QString::number(server.proxyPort));
    useProxy_->setChecked(server.useProxy);
    // Called directly because setChecked emits toggled only when the state changes, so an
    // unchecked start would leave the fields enabled.
    showProxyEnabled(server.useProxy);
}

void AdvancedSetupDlg::showProxyEnabled(bool enabled) {
    for (QWidget* widget : {static_cast<QWidget*>(addressLabel_), static_cast<QWidget*>(address_),
                            static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(port_)})
        widget->setEnabled(enabled);
}

void AdvancedSetupDlg::reset() {
    // Only the fields change; nothing is stored until OK.
    url_->setText(toQString(ServerAddress(ReadDefaultServer(settings_))));
    address_->clear();
    port_->clear();
    useProxy_->setChecked(false);
}

// A port that is no port, or a proxy in use whose address is no computer's, keeps the dialog
// open with nothing stored.
void AdvancedSetupDlg::accept() {
    const QString portText = port_->text().trimmed();
    // The port is checked even with the proxy off, so a bad port blocks OK either way.
    std::optional<unsigned> port = ProxyPortFromText(toBytes(portText));
    if (!port) {
        refuse(port_, tr("The proxy port %1 is not a number from 1 to 65535.").arg(portText));
        return;
    }
    std::string host = toBytes(address_->text().trimmed());
    if (useProxy_->isChecked()) {
        const std::optional<ProxyAddress> address = ProxyAddressFromText(host);
        if (!address) {
            refuse(address_,
                   host.empty()
                       ? tr("Type the address of the proxy server, or clear \"Access the "
                            "Internet using a proxy server\".")
                       : tr("The proxy address \"%1\" is not the name or number of a computer. "
                            "Type a name such as proxy.example.com, and its port in the Port box.")
                             .arg(toQString(host)));
            return;
        }
        // A port inside the address is taken only if the Port box gives 0 or the same number;
        // proxy:8080 with 3128 in the box is refused.
        if (address->port != 0 && *port != 0 && address->port != *port) {
            refuse(port_, tr("The proxy address names the port %1 and the Port box %2. Type the "
                             "port in one of them.")
                              .arg(address->port)
                              .arg(*port));
            return;
        }
        // The host is stored without its port, which moves into port when the address named one.
        host = address->host;
        if (address->port != 0) port = address->port;
    }
    // An unusable URL is reported, yet the proxy is still stored and the dialog still closes.
    if (!StoreServerUrl(settings_, toBytes(url_->text().trimmed()))) {
        prompts_.tell(uiString(ids::kServerUrlUnusable),
                      tr("%1 is not an http:// or https:// address of a server.").arg(url_->text()),
                      UserPrompts::Icon::Stop);
    }
    StoreProxy(settings_, host, *port, useProxy_->isChecked());
    QDialog::accept();
}

// Shows the reason under the dialog's title, then focuses and selects the field so the user can
// type over it.
void AdvancedSetupDlg::refuse(QLineEdit* box, const QString& why) {
    prompts_.tell(windowTitle(), why, UserPrompts::Icon::Stop);
    box->setFocus();
    box->selectAll();
}
