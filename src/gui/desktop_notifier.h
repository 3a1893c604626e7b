// Desktop notifications through the freedesktop notification service on the session bus
// (what GNOME Shell, KDE Plasma, XFCE and the other desktops run), with a fall-back for a
// session without one.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace qv::gui {

class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  // Called when the service is missing or refuses the message: summary, body, urgent.
  using Fallback = std::function<void(const QString&, const QString&, bool)>;

  // On the session bus, reached at the first notice (most runs never need it).
  explicit DesktopNotifier(QObject* parent = nullptr);
  // On a bus of the caller's (tests).
  explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

  void SetFallback(Fallback fallback);
  // UI thread. Never blocks: the answer is taken when it arrives. A new notice replaces the
  // one shown before (a "low" warning becomes the "almost empty" one, not a second bubble).
  void Notify(const std::string& summary, const std::string& body, bool critical);

  // The id the service gave the last notice (0: none yet).
  quint32 LastId() const { return last_id_; }

 signals:
  // The service answered the last call: with an id, or with an error (`id` 0).
  void Answered(quint32 id);

 private:
  std::optional<QDBusConnection> bus_;
  Fallback fallback_;
  quint32 last_id_ = 0;
};

}  // namespace qv::gui
