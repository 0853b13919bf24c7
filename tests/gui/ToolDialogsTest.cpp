#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <climits>
#include <memory>

#include "core/link/PortMap.h"
#include "gui/app/PortMapDialog.h"
#include "gui/app/PublishDialog.h"
#include "gui/app/Settings.h"
#include "gui/tools/LinkSettingsDialog.h"
#include "gui/widgets/PickCombo.h"
#include "guisupport/GuiTest.h"
#include "guisupport/ScriptedPrompts.h"

using namespace tervo;
using namespace tervo::gui;
using tervo::testing::ScriptedPrompts;

class ToolDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        tervo::testing::clearPortEnvironment();
        // No desktop secret store here, whatever the machine runs: a session bus that is not
        // there.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QStringLiteral("unix:path=%1/no-bus").arg(m_settings.path()).toUtf8());
    }
    void init() { m_prompts = std::make_unique<ScriptedPrompts>(); }
    void cleanup() { m_prompts.reset(); }

    void commSettingsOpenWithTheProposedValues() {
        LinkSettingsDialog dialog(3, 9, 7);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("通信设置"));
        QCOMPARE(dialog.portCombo()->currentText(), QStringLiteral("COM4"));
        QCOMPARE(dialog.baudCombo()->currentText(), QStringLiteral("9600"));
        QCOMPARE(dialog.addressCombo()->currentText(), QStringLiteral("07"));
        QCOMPARE(dialog.portCombo()->count(), 6);
        QCOMPARE(dialog.baudCombo()->itemText(0), QStringLiteral("300"));
        QCOMPARE(dialog.baudCombo()->itemText(6), QStringLiteral("19200"));
        QCOMPARE(dialog.addressCombo()->count(), 4);
        QCOMPARE(dialog.objectName(), QStringLiteral("linkSettingsDialog"));
        QCOMPARE(dialog.findChild<PickCombo*>(QStringLiteral("portCombo")), dialog.portCombo());
        QCOMPARE(dialog.findChild<PickCombo*>(QStringLiteral("baudCombo")), dialog.baudCombo());
        QCOMPARE(dialog.findChild<PickCombo*>(QStringLiteral("addressCombo")),
                 dialog.addressCombo());
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->text(),
                 QStringLiteral("确定"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("取消退出"));

        LinkSettingsDialog outside(-1, -2, 45);
        QCOMPARE(outside.portCombo()->currentText(), QStringLiteral("COM1"));
        QCOMPARE(outside.baudCombo()->currentText(), QStringLiteral("9600"));
        QCOMPARE(outside.addressCombo()->currentText(), QStringLiteral("45"));
        LinkSettingsDialog last(5, 6, 0);
        QCOMPARE(last.portCombo()->currentText(), QStringLiteral("COM6"));
        QCOMPARE(last.baudCombo()->currentText(), QStringLiteral("19200"));
        QCOMPARE(last.addressCombo()->currentText(), QStringLiteral("00"));
    }

    void commSettingsRefuseWhatIsNoPortRateOrAddress() {
        LinkSettingsDialog dialog(0, 5, 0);
        const struct {
            const char* address;
            bool accepted;
            int value;
        } addresses[] = {{"100", false, 0}, {"-1", false, 0}, {"abc", true, 0},
                         {"99", true, 99},  {"5", true, 5},   {" 12x", true, 12}};
        for (const auto& a : addresses) {
            const int messages = int(m_prompts->messages.size());
            dialog.setResult(QDialog::Rejected);
            dialog.addressCombo()->setText(QString::fromLatin1(a.address));
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            QCOMPARE(dialog.result() == QDialog::Accepted, a.accepted);
            if (a.accepted) {
                QCOMPARE(dialog.address(), a.value);
                QCOMPARE(int(m_prompts->messages.size()), messages);
            } else {
                QCOMPARE(int(m_prompts->messages.size()), messages + 1);
                QCOMPARE(m_prompts->messages.last().text, QStringLiteral("输入错误！！！"));
                QCOMPARE(m_prompts->messages.last().caption, QStringLiteral("提示"));
                QCOMPARE(m_prompts->messages.last().icon, PromptIcon::Exclamation);
            }
        }
        // The address typed last comes back as 5 and shows as 05 next time.
        dialog.addressCombo()->setText(QStringLiteral("5"));
        dialog.accept();
        LinkSettingsDialog next(dialog.portIndex(), dialog.baudIndex(), dialog.address());
        QCOMPARE(next.addressCombo()->currentText(), QStringLiteral("05"));

        // Typed text leaves no port or rate selected, even the text of an entry.
        dialog.setResult(QDialog::Rejected);
        dialog.portCombo()->setText(QStringLiteral("COM2"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_prompts->last(), ScriptedPrompts::notice(QStringLiteral("输入错误！！！")));
        dialog.portCombo()->setSelection(1);
        dialog.baudCombo()->setText(QStringLiteral("9601"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.baudCombo()->setSelection(2);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.portIndex(), 1);
        QCOMPARE(dialog.baudIndex(), 2);

        // Cancel leaves the caller's values as they were proposed.
        LinkSettingsDialog cancelled(2, 3, 4);
        cancelled.addressCombo()->setText(QStringLiteral("50"));
        cancelled.portCombo()->setSelection(0);
        cancelled.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QCOMPARE(cancelled.result(), int(QDialog::Rejected));
        QCOMPARE(cancelled.portIndex(), 2);
        QCOMPARE(cancelled.baudIndex(), 3);
        QCOMPARE(cancelled.address(), 4);
    }

    void textsReadAsIntegers() {
        QCOMPARE(integerValueOf(QStringLiteral("05")), 5);
        QCOMPARE(integerValueOf(QStringLiteral("  -12abc")), -12);
        QCOMPARE(integerValueOf(QStringLiteral("+7")), 7);
        QCOMPARE(integerValueOf(QStringLiteral("x1")), 0);
        QCOMPARE(integerValueOf(QString()), 0);
        QCOMPARE(integerValueOf(QStringLiteral("99999999999")), INT_MAX);
        QCOMPARE(integerValueOf(QStringLiteral("-99999999999")), INT_MIN);
        QCOMPARE(gbkLength(QStringLiteral("SL 基本设定值")), 13);
    }

    void serialDevicesAreListedInNaturalOrder() {
        QTemporaryDir dev;
        QDir root(dev.path());
        root.mkpath(QStringLiteral("serial/by-id"));
        for (const char* name :
             {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyS1", "ttyS0", "ttyACM0", "tty1", "ttyprintk",
              "null", "serial/by-id/usb-FTDI_FT232R_A1-if00-port0"}) {
            QFile file(root.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString base = dev.path() + QLatin1Char('/');
        QCOMPARE(presentSerialDevices(dev.path()),
                 (QStringList{base + "ttyUSB0", base + "ttyUSB2", base + "ttyUSB10",
                              base + "ttyACM0", base + "ttyS0", base + "ttyS1",
                              base + "serial/by-id/usb-FTDI_FT232R_A1-if00-port0"}));
    }

    void portMapIsStoredAndTheEnvironmentStillWins() {
        qputenv("TERVO_COM4", "/dev/from-environment");
        {
            PortMapDialog dialog(nullptr,
                                 {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")});
            QCOMPARE(dialog.windowTitle(), QStringLiteral("串口映射"));
            QCOMPARE(dialog.pathField(0)->count(), 3);
            QCOMPARE(dialog.pathField(0)->itemText(2), QStringLiteral("/dev/ttyS0"));
            QCOMPARE(dialog.effectiveLabel(2)->text(), QStringLiteral("默认 /dev/ttyUSB2"));
            QCOMPARE(dialog.effectiveLabel(3)->text(),
                     QStringLiteral("环境变量 TERVO_COM4 优先：/dev/from-environment"));

            dialog.pathField(2)->setText(QStringLiteral("dev/relative"));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(m_prompts->last(), ScriptedPrompts::notice(QStringLiteral("输入错误！！！")));
            dialog.pathField(2)->setText(QLatin1Char('/') + QString(199, QLatin1Char('p')));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(m_prompts->messages.size(), 2);
            QCOMPARE(portPath(2), std::string("/dev/ttyUSB2"));

            dialog.pathField(2)->setText(QStringLiteral("/dev/serial/by-id/usb-x"));
            dialog.pathField(3)->setText(QStringLiteral("/dev/ttyACM1"));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(portPath(2), std::string("/dev/serial/by-id/usb-x"));
        QCOMPARE(portPath(3), std::string("/dev/from-environment"));
        QCOMPARE(portPath(0), std::string("/dev/ttyUSB0"));

        // The next run reads the map back from the settings.
        for (int i = 0; i < kPortCount; ++i) {
            setPortPath(i, std::string());
        }
        applyPortMap(Settings());
        QCOMPARE(portPath(2), std::string("/dev/serial/by-id/usb-x"));
        qunsetenv("TERVO_COM4");
        QCOMPARE(portPath(3), std::string("/dev/ttyACM1"));
        PortMapDialog again(nullptr, {});
        QCOMPARE(again.pathField(2)->currentText(), QStringLiteral("/dev/serial/by-id/usb-x"));
        QCOMPARE(again.pathField(0)->currentText(), QString());

        // Emptied, a port goes back to its default.
        again.pathField(2)->setText(QString());
        again.accept();
        QCOMPARE(portPath(2), std::string("/dev/ttyUSB2"));
    }

    void publishingIsCheckedAndKeptInTheSettings() {
        {
            PublishDialog dialog;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("网络发布"));
            auto* mqttOn = dialog.findChild<QCheckBox*>(QStringLiteral("mqttCheck"));
            auto* mqtt = dialog.findChild<QLineEdit*>(QStringLiteral("mqttEdit"));
            auto* metricsOn = dialog.findChild<QCheckBox*>(QStringLiteral("metricsCheck"));
            auto* metrics = dialog.findChild<QLineEdit*>(QStringLiteral("metricsEdit"));
            QVERIFY(!mqttOn->isChecked());
            QVERIFY(!metricsOn->isChecked());
            QCOMPARE(metrics->text(), QStringLiteral("127.0.0.1:9570"));

            mqttOn->setChecked(true);
            mqtt->setText(QStringLiteral("http://broker"));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(m_prompts->last(),
                     ScriptedPrompts::notice(
                         QStringLiteral("MQTT 服务器地址无效：http://broker\n格式：mqtt://[用户@]"
                                        "主机[:端口] 或 mqtts://...")));
            mqtt->setText(QStringLiteral(" mqtt://op:Geheim%2142@broker.plant:1884 "));
            metricsOn->setChecked(true);
            metrics->setText(QStringLiteral("9570x"));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(m_prompts->last(),
                     ScriptedPrompts::notice(QStringLiteral(
                         "指标页地址无效：9570x\n格式：地址:端口，如 127.0.0.1:9570")));
            metrics->setText(QStringLiteral("0.0.0.0:9600"));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        const PublishChoice kept = Settings().publishChoice();
        QVERIFY(kept.mqttOn);
        QCOMPARE(kept.mqttUrl, QStringLiteral("mqtt://op@broker.plant:1884"));
        QVERIFY(kept.metricsOn);
        QCOMPARE(kept.metricsAddress, QStringLiteral("0.0.0.0:9600"));
        const net::PublishSettings settings = publishSettings(kept);
        QVERIFY(settings.mqtt && settings.metrics);
        QCOMPARE(settings.mqtt->user, std::string("op"));
        QCOMPARE(settings.mqtt->password, std::string("Geheim!42"));  // for this run
        QCOMPARE(settings.mqtt->port, 1884);
        QCOMPARE(settings.metrics->port, 9600);
        QVERIFY(!settingsFileHolds("Geheim"));
        PublishDialog again;
        QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("mqttPasswordEdit"))->text(),
                 QStringLiteral("Geheim!42"));
        // Without a secret store the dialog says so, at once and without hanging.
        auto* note = again.findChild<QLabel*>(QStringLiteral("secretStoreNote"));
        QVERIFY(tervo::testing::waitFor(
            [&] { return note->text().startsWith(QStringLiteral("没有可用的密钥存储")); }, 8000));
        QVERIFY2(
            note->text().endsWith(QStringLiteral("）：\n密码只在本次运行中有效，不写入设置文件。")),
            qPrintable(note->text()));
        QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("mqttCheck"))->isChecked());
        QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("mqttEdit"))->text(), kept.mqttUrl);
        // Turned off, nothing is published even though the address is kept.
        again.findChild<QCheckBox*>(QStringLiteral("mqttCheck"))->setChecked(false);
        again.accept();
        QVERIFY(!publishSettings(Settings().publishChoice()).mqtt);
        QCOMPARE(Settings().publishChoice().mqttUrl, kept.mqttUrl);
        setSessionMqttPassword(std::nullopt);
    }

    // A settings file an older Tervo wrote with the password in the URL is cleaned on load;
    // the password still serves this run.
    void aPasswordInTheSettingsFileIsTakenOutOnLoad() {
        {
            QSettings raw(QStringLiteral("ZMT"), QStringLiteral("Quorvex5"));
            raw.setValue(QStringLiteral("Publish/MqttOn"), true);
            raw.setValue(QStringLiteral("Publish/Mqtt"),
                         QStringLiteral("mqtts://op:Alt-Geheim@broker.plant"));
        }
        QVERIFY(settingsFileHolds("Alt-Geheim"));
        const PublishChoice choice = Settings().publishChoice();
        QCOMPARE(choice.mqttUrl, QStringLiteral("mqtts://op@broker.plant"));
        QVERIFY(!settingsFileHolds("Alt-Geheim"));
        const net::PublishSettings settings = publishSettings(Settings().publishChoice());
        QVERIFY(settings.mqtt && settings.mqtt->tls);
        QCOMPARE(settings.mqtt->password, std::string("Alt-Geheim"));
        setSessionMqttPassword(std::nullopt);
    }

private:
    static bool settingsFileHolds(const char* text) {
        QFile file(QSettings(QStringLiteral("ZMT"), QStringLiteral("Quorvex5")).fileName());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }

    tervo::testing::IsolatedSettings m_settings;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

QTEST_MAIN(ToolDialogsTest)
#include "ToolDialogsTest.moc"
