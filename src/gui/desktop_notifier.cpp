/*
 * Shows desktop notifications through the freedesktop notification service on D-Bus,
 * asynchronously. The session bus is taken on the first Notify unless one was given; if it is not
 * connected or the call fails, the optional fallback receives the texts and Answered emits 0,
 * otherwise Answered emits the id the server returned.
 */
#include "gui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "gui/theme.h"

namespace qv::gui {

namespace {
constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// The installed desktop entry and icon name.
constexpr char kDesktopId[] = "example.quorvex.Quorvex";
}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void DesktopNotifier::SetFallback(Fallback fallback) {
  fallback_ = std::move(fallback);
}

void DesktopNotifier::Notify(const std::string& summary, const std::string& body, bool critical) {
  const QString title = ToQString(summary);
  const QString text = ToQString(body);
  if (!bus_) bus_ = QDBusConnection::sessionBus();
  if (!bus_->isConnected()) {
    if (fallback_) fallback_(title, text, critical);
    emit Answered(0);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints;
  hints.insert("urgency", QVariant::fromValue<uchar>(critical ? 2 : 1));
  hints.insert("category", QStringLiteral("device"));
  hints.insert("desktop-entry", QString::fromLatin1(kDesktopId));
  // Notify's arguments in order: app name, id to replace, icon, summary, body, actions, hints,
  // timeout; -1 lets the server choose the timeout.
  call << QStringLiteral("Quorvex") << last_id_ << QString::fromLatin1(kDesktopId) << title << text
       << QStringList() << hints << qint32(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, title, text, critical](QDBusPendingCallWatcher* w) {
            // deleteLater because the watcher is still emitting this signal.
            w->deleteLater();
            const QDBusPendingReply<quint32> reply = *w;
            if (reply.isError()) {
              if (fallback_) fallback_(title, text, critical);
              emit Answered(0);
              return;
            }
            // Passed as the replace id next time, so a new notification replaces this one.
            last_id_ = reply.value();
            emit Answered(last_id_);
          });
}

}  // namespace qv::gui
