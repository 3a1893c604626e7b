/*
 * Builds the window that drives the simulated mouse by hand and mirrors its state. The constructor
 * lays out a heading, an intro and a scrollable grid with one card per model that
 * `mouse_->Models()` reports, and each card's controls call the `VirtualMouse` directly. `Refresh`
 * runs on every click, on showing and on each poll tick. It re-applies the texts when the
 * interface language has changed, then calls `ShowCard` for each card. `ShowCard` reads `Status`
 * and `Memory`, builds the card's texts and skips repainting when a fingerprint of them is
 * unchanged. The poll timer runs only while the window is shown.
 */
#include "gui/app_main/virtual_device_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <map>

#include "core/dpi_scale.h"
#include "gui/theme.h"
#include "gui/tray_icon.h"
#include "i18n/language_text.h"
#include "sim/virtual_mouse.h"

namespace qv::gui {
namespace {

// Changes made elsewhere (a DPI stage set from the main window) show within half a second.
constexpr int kPollMs = 500;

// Fills the placeholders from the current theme in order, `%1` to `%12`, so a colour such as `%4`,
// the text colour, serves several rules. The sheet is set only in the constructor, so it keeps the
// colours of the theme at that moment. The accent with alpha 90 is named as HexArgb so its
// transparency survives.
QString StyleSheet() {
  const Theme& t = CurrentTheme();
  return QStringLiteral(
             "QWidget#virtual-devices { background: %1; }"
             "QFrame#card { background: %2; border: 1px solid %3; border-radius: 10px; }"
             "QLabel { background: transparent; color: %4; }"
             "QLabel[role=\"heading\"] { font-size: 19px; }"
             "QLabel[role=\"name\"] { font-size: 15px; }"
             "QLabel[role=\"muted\"] { color: %5; }"
             "QPushButton { background: %6; color: %4; border: 1px solid %7; border-radius: 6px;"
             " padding: 6px 10px; min-width: 96px; }"
             "QPushButton:hover { background: %8; }"
             "QPushButton:pressed { background: %9; }"
             "QPushButton:disabled { background: %2; color: %10; border-color: %3; }"
             "QPushButton[accent=\"true\"] { border-color: %11; }"
             "QSlider::groove:horizontal { height: 4px; background: %7; border-radius: 2px; }"
             "QSlider::sub-page:horizontal { background: %11; border-radius: 2px; }"
             "QSlider::handle:horizontal { background: %4; width: 14px; margin: -5px 0;"
             " border-radius: 7px; }"
             "QSlider::sub-page:horizontal:disabled { background: %3; }"
             "QSlider::handle:horizontal:disabled { background: %10; }"
             "QPushButton[accent=\"true\"]:disabled { border-color: %3; }"
             "QCheckBox { color: %5; background: transparent; spacing: 7px; }"
             "QCheckBox:disabled { color: %10; }"
             "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %7;"
             " border-radius: 4px; background: %12; }"
             "QCheckBox::indicator:checked { background: %11; border-color: %11; }"
             "QCheckBox::indicator:disabled { border-color: %3; background: %2; }"
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
             "QScrollBar::handle:vertical { background: %7; border-radius: 5px; min-height: 40px; }"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
      .arg(t.window.name(), t.panel.name(), t.border.name(), t.text.name(), t.text_muted.name(),
           t.panel_raised.name(), t.border_strong.name(), t.hover.name(),
           AccentAlpha(90).name(QColor::HexArgb), t.text_disabled.name(), t.accent.name(),
           t.field.name());
}

// Shows the high byte and the low byte in hex. For example, 0x0123 gives "v1.23" and 0x1A05 gives
// "v1a.05". The longest result, "vff.ff", fits the buffer with room to spare.
QString Version(std::uint16_t release) {
  char text[16];
  std::snprintf(text, sizeof text, "v%x.%02x", release >> 8, release & 0xFFu);
  return QString::fromLatin1(text);
}

// The window's texts are language texts, in the interface language; a language file that lacks
// one shows the English text.
enum TextId : int {
  kTitle = 900,
  kIntro = 901,
  kType = 902,
  kPlugCable = 903,
  kUnplugCable = 904,
  kPlugReceiver = 905,
  kUnplugReceiver = 906,
  kSwitchOn = 907,
  kSwitchOff = 908,
  kDpiButton = 909,
  kDpiStage = 910,
  kDpiStageNone = 911,
  kBattery = 912,
  kCharging = 913,
  kFirmware = 914,
  kReceiverFirmware = 915,
  kByCable = 916,
  kByCableReceiverToo = 917,
  kThroughReceiver = 918,
  kSwitchedOff = 919,
  kNotPlugged = 920,
};

// The language text comes first; an empty result falls back to the English table, and an id in
// neither gives an empty string. The table is built once, on the first call.
QString Text(TextId id) {
  static const std::map<int, const char*> kEnglish = {
      {kTitle, "Virtual devices"},
      {kIntro,
       "The simulated mice. Plug them, switch them and press their DPI button as you would a "
       "real one; the main window follows."},
      {kType, "type %1"},
      {kPlugCable, "Plug in cable"},
      {kUnplugCable, "Unplug cable"},
      {kPlugReceiver, "Plug in receiver"},
      {kUnplugReceiver, "Unplug receiver"},
      {kSwitchOn, "Switch on"},
      {kSwitchOff, "Switch off"},
      {kDpiButton, "DPI button"},
      {kDpiStage, "DPI stage %1 of %2"},
      {kDpiStageNone, "DPI stage \u2013"},
      {kBattery, "Battery"},
      {kCharging, "Charging"},
      {kFirmware, "Firmware %1"},
      {kReceiverFirmware, "receiver %1"},
      {kByCable, "Connected by cable"},
      {kByCableReceiverToo, "Connected by cable, receiver plugged in too"},
      {kThroughReceiver, "Connected through the receiver"},
      {kSwitchedOff, "Receiver plugged in, mouse switched off"},
      {kNotPlugged, "Not plugged in"},
  };
  const std::string text = LookupText(id);
  if (!text.empty()) return ToQString(text);
  const auto it = kEnglish.find(id);
  return it != kEnglish.end() ? QString::fromUtf8(it->second) : QString();
}

// The "role" property is what the `QLabel[role="muted"]` rule of the style sheet matches.
QLabel* MutedLabel(const QString& text = {}) {
  auto* label = new QLabel(text);
  label->setProperty("role", QStringLiteral("muted"));
  return label;
}

}  // namespace

VirtualDeviceWindow::VirtualDeviceWindow(std::shared_ptr<sim::VirtualMouse> mouse,
                                         std::map<std::int32_t, std::uint8_t> sensor_codes,
                                         QWidget* parent)
    : QWidget(parent), mouse_(std::move(mouse)), sensor_codes_(std::move(sensor_codes)) {
  // This name matches the `QWidget#virtual-devices` rule. `WA_StyledBackground` lets a plain
  // `QWidget` paint that background.
  setObjectName(QStringLiteral("virtual-devices"));
  setWindowTitle(Text(kTitle));
  setWindowIcon(AppIcon());
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(StyleSheet());

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 18, 20, 20);
  root->setSpacing(14);
  // `heading_` and `intro_` are kept so `ApplyTexts` can replace their texts later.
  heading_ = new QLabel(Text(kTitle));
  auto* heading = heading_;
  heading->setProperty("role", QStringLiteral("heading"));
  heading->setFont(UiFont(19, true));
  root->addWidget(heading);
  intro_ = MutedLabel(Text(kIntro));
  auto* intro = intro_;
  intro->setWordWrap(true);
  root->addWidget(intro);

  // The cards scroll when the screen is lower than the window would be.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Makes the viewport and the card container transparent so the window background shows through.
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: transparent; }"));
  auto* cards = new QWidget;
  grid_ = new QGridLayout(cards);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(12);
  scroll->setWidget(cards);
  root->addWidget(scroll, 1);
  const std::vector<sim::ModelStatus> models = mouse_->Models();
  // Sized once, before any card is built, because `MakeCard` connects a lambda that holds a
  // reference into `cards_`. The vector must never be resized after this, or that reference would
  // dangle.
  cards_.resize(models.size());
  for (std::size_t i = 0; i < models.size(); ++i) {
    cards_[i].device_type = models[i].device_type;
    cards_[i].frame = MakeCard(cards_[i], models[i].name);
  }
  // `MakeCard` only returns frames; this places them in the grid.
  SetColumns(2);

  // Only configured here; `showEvent` starts the timer and `hideEvent` stops it.
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &VirtualDeviceWindow::Refresh);
  // Fills in what `MakeCard` leaves blank: state, stage, button texts and battery values.
  Refresh();
}

VirtualDeviceWindow::~VirtualDeviceWindow() = default;

// Columns below 1 are clamped to 1. The frames are removed and re-added row by row. With 3 cards
// and 2 columns they go to (0,0), (0,1) and (1,0), and the row stretch goes on row (3+1)/2 = 2.
// That is the empty row below the last card, so the cards stay at the top.
void VirtualDeviceWindow::SetColumns(int columns) {
  columns_ = std::max(1, columns);
  for (Card& card : cards_) grid_->removeWidget(card.frame);
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const int row = static_cast<int>(i) / columns_;
    const int column = static_cast<int>(i) % columns_;
    grid_->addWidget(cards_[i].frame, row, column);
  }
  grid_->setRowStretch(static_cast<int>((cards_.size() + columns_ - 1) / columns_), 1);
}

// Adds up the heights of the root layout's items, taking the grid's hint in place of the scroll
// area's. One layout spacing is added after each item. The width adds a scroll bar's extent so a
// vertical bar does not cover the cards.
QSize VirtualDeviceWindow::sizeHint() const {
  // The whole of every card, not the scroll area's small default.
  const QMargins m = layout()->contentsMargins();
  int height = m.top() + m.bottom();
  for (int i = 0; i < layout()->count(); ++i) {
    QLayoutItem* item = layout()->itemAt(i);
    if (item->widget() != nullptr && qobject_cast<QScrollArea*>(item->widget()) != nullptr) {
      height += grid_->sizeHint().height();
    } else {
      height += item->sizeHint().height();
    }
    height += layout()->spacing();
  }
  const int width = grid_->sizeHint().width() + m.left() + m.right() +
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return QSize(width, height);
}

// For example, ("dpi", 1234) gives "dpi-1234".
QString VirtualDeviceWindow::ControlName(const char* what, std::int32_t device_type) {
  return QString::fromLatin1(what) + '-' + QString::number(device_type);
}

// Fills `card` with pointers to its widgets and returns the frame, not yet placed in a grid. Texts
// that depend on state stay empty until `ShowCard`.
QWidget* VirtualDeviceWindow::MakeCard(Card& card, const std::string& name) {
  const std::int32_t type = card.device_type;
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("card"));
  frame->setMinimumWidth(380);
  auto* box = new QVBoxLayout(frame);
  box->setContentsMargins(16, 14, 16, 14);
  box->setSpacing(10);

  auto* top = new QHBoxLayout;
  auto* title = new QLabel(ToQString(name));
  title->setProperty("role", QStringLiteral("name"));
  title->setFont(UiFont(15, true));
  top->addWidget(title);
  top->addStretch(1);
  card.type = MutedLabel(Text(kType).arg(type));
  top->addWidget(card.type);
  box->addLayout(top);

  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  card.dot = new QLabel;
  card.dot->setFixedSize(10, 10);
  line->addWidget(card.dot);
  card.state = new QLabel;
  card.state->setObjectName(ControlName("state", type));
  line->addWidget(card.state, 1);
  box->addLayout(line);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // Captures `buttons` and `type` by reference, so it may only run within this call. The button
  // text is left empty for `ShowCard` to set.
  auto make_button = [&](const char* what) {
    auto* b = new QPushButton;
    b->setObjectName(ControlName(what, type));
    b->setCursor(Qt::PointingHandCursor);
    // With `TabFocus`, a click does not take keyboard focus.
    b->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(b);
    return b;
  };
  card.cable = make_button("cable");
  card.receiver = make_button("receiver");
  card.power = make_button("power");
  buttons->addStretch(1);
  box->addLayout(buttons);

  // Each action reads the state at the moment of the click, so a change made meanwhile by
  // another control never turns a "plug" into a second "plug".
  connect(card.cable, &QPushButton::clicked, this, [this, type] {
    // The new state is the opposite of the current one. If the model has no status, nothing is
    // changed, but `Refresh` still runs.
    if (auto s = mouse_->Status(type)) mouse_->PlugCable(type, !s->cable_plugged);
    Refresh();
  });
  connect(card.receiver, &QPushButton::clicked, this, [this, type] {
    if (auto s = mouse_->Status(type)) mouse_->PlugReceiver(type, !s->receiver_plugged);
    Refresh();
  });
  connect(card.power, &QPushButton::clicked, this, [this, type] {
    if (auto s = mouse_->Status(type)) mouse_->SetPowered(type, !s->powered);
    Refresh();
  });

  auto* dpi_line = new QHBoxLayout;
  dpi_line->setSpacing(10);
  card.dpi = new QPushButton(Text(kDpiButton));
  card.dpi->setObjectName(ControlName("dpi", type));
  card.dpi->setProperty("accent", true);
  card.dpi->setCursor(Qt::PointingHandCursor);
  card.dpi->setFocusPolicy(Qt::TabFocus);
  dpi_line->addWidget(card.dpi);
  card.stage = new QLabel;
  card.stage->setObjectName(ControlName("stage", type));
  dpi_line->addWidget(card.stage, 1);
  box->addLayout(dpi_line);
  // Always forwards the press. `ShowCard` enables the button only while the mouse is online.
  connect(card.dpi, &QPushButton::clicked, this, [this, type] {
    mouse_->PressDpiButton(type);
    Refresh();
  });

  auto* battery_line = new QHBoxLayout;
  battery_line->setSpacing(10);
  card.battery_label = MutedLabel(Text(kBattery));
  battery_line->addWidget(card.battery_label);
  card.battery = new QSlider(Qt::Horizontal);
  card.battery->setObjectName(ControlName("battery", type));
  // Level 0 means "no battery information" to the protocol, so the lowest level is 1 %.
  card.battery->setRange(1, 100);
  // A click on the groove moves the level by 10.
  card.battery->setPageStep(10);
  // One report per change the user makes, not one per pixel of a drag.
  card.battery->setTracking(false);
  battery_line->addWidget(card.battery, 1);
  card.battery_value = new QLabel;
  card.battery_value->setMinimumWidth(40);
  card.battery_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  battery_line->addWidget(card.battery_value);
  card.charging = new QCheckBox(Text(kCharging));
  card.charging->setObjectName(ControlName("charging", type));
  battery_line->addWidget(card.charging);
  box->addLayout(battery_line);
  // With tracking off, this fires on release and on keyboard or page steps. It sends the level
  // together with the charging flag.
  connect(card.battery, &QSlider::valueChanged, this, [this, type] { SetBattery(type); });
  // Updates the number during a drag without reporting to the mouse. `&card` points into `cards_`,
  // which is never resized after construction.
  connect(card.battery, &QSlider::sliderMoved, this,
          [&card](int value) { card.battery_value->setText(QStringLiteral("%1 %").arg(value)); });
  // Sends the current slider level again, with the new charging flag.
  connect(card.charging, &QCheckBox::toggled, this, [this, type] { SetBattery(type); });

  card.versions = MutedLabel();
  box->addWidget(card.versions);
  return frame;
}

// The slider's range of 1 to 100 keeps the cast to `uint8_t` exact. Charging goes as 1 or 0.
// `ShowCard` then shows what the mouse now reports.
void VirtualDeviceWindow::SetBattery(std::int32_t device_type) {
  for (Card& card : cards_) {
    if (card.device_type != device_type) continue;
    mouse_->SetBattery(device_type, static_cast<std::uint8_t>(card.battery->value()),
                       card.charging->isChecked() ? 1 : 0);
    ShowCard(card);
  }
}

void VirtualDeviceWindow::Refresh() {
  // The interface language may have changed since the last look.
  if (Text(kTitle) != windowTitle()) ApplyTexts();
  for (Card& card : cards_) ShowCard(card);
}

// Sets the fixed texts. The state texts change only on the next `ShowCard`, which the cleared
// fingerprint forces to repaint.
void VirtualDeviceWindow::ApplyTexts() {
  setWindowTitle(Text(kTitle));
  heading_->setText(Text(kTitle));
  intro_->setText(Text(kIntro));
  for (Card& card : cards_) {
    card.type->setText(Text(kType).arg(card.device_type));
    card.dpi->setText(Text(kDpiButton));
    card.battery_label->setText(Text(kBattery));
    card.charging->setText(Text(kCharging));
    card.shown.clear();  // the state texts too
  }
}

void VirtualDeviceWindow::ShowCard(Card& card) {
  const std::optional<sim::ModelStatus> s = mouse_->Status(card.device_type);
  // A device type that the mouse no longer reports leaves the card as it is.
  if (!s) return;
  const std::optional<sim::MouseMemory> memory = mouse_->Memory(card.device_type);

  // For example, index 1 and count 4 give "DPI stage 2 of 4". If the model has a sensor code and
  // the index lies within `codes`, the stage's DPI value is added, converted by `DpiScale`.
  // Otherwise the stage number shows alone.
  QString stage = Text(kDpiStageNone);
  if (memory && memory->dpi.count > 0) {
    const int index = memory->dpi.index;
    stage = Text(kDpiStage).arg(index + 1).arg(memory->dpi.count);
    auto sensor = sensor_codes_.find(card.device_type);
    if (sensor != sensor_codes_.end() && index >= 0 &&
        static_cast<std::size_t>(index) < memory->dpi.codes.size()) {
      const int dpi = DpiScale::For(sensor->second, card.device_type)
                          .ValueOfDeviceCode(memory->dpi.codes[static_cast<std::size_t>(index)]);
      stage += QStringLiteral("  \u00b7  %1 DPI").arg(dpi);
    }
  }

  // What the main window can reach: the cable, or the receiver with the mouse switched on.
  const bool online = s->cable_plugged || (s->receiver_plugged && s->powered);
  QString state;
  QColor dot = CurrentTheme().text_disabled;
  // The cable wins over the receiver. For example, with no cable, the receiver plugged in and the
  // power off, the card shows "Receiver plugged in, mouse switched off" with the warning dot, and
  // its DPI button is disabled. With neither plugged in, the dot stays grey.
  if (s->cable_plugged) {
    state = Text(s->receiver_plugged ? kByCableReceiverToo : kByCable);
    dot = CurrentTheme().success;
  } else if (s->receiver_plugged && s->powered) {
    state = Text(kThroughReceiver);
    dot = CurrentTheme().success;
  } else if (s->receiver_plugged) {
    state = Text(kSwitchedOff);
    dot = CurrentTheme().warning;
  } else {
    state = Text(kNotPlugged);
  }
  QString versions = Text(kFirmware).arg(Version(s->firmware_version));
  // Only a model with a receiver shows the receiver's firmware.
  if (s->has_receiver)
    versions +=
        QStringLiteral("  \u00b7  ") + Text(kReceiverFirmware).arg(Version(s->receiver_version));

  // Repaint only what changed: the poll runs a few times a second.
  const std::string shown = FromQString(state + '|' + stage + '|' + versions) + '|' +
                            std::to_string(s->battery_level) + '|' +
                            std::to_string(s->battery_state) + '|' + std::to_string(s->powered) +
                            std::to_string(s->cable_plugged) + std::to_string(s->receiver_plugged);
  // While the user holds the slider, the card is repainted on every call, but the slider block
  // below is skipped so the drag is not overwritten.
  if (shown == card.shown && !card.battery->isSliderDown()) return;
  card.shown = shown;

  card.dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(dot.name()));
  card.state->setText(state);
  card.stage->setText(stage);
  card.versions->setText(versions);

  // Each button names the action opposite to the current state, and it is enabled only when the
  // model has that connector.
  card.cable->setText(Text(s->cable_plugged ? kUnplugCable : kPlugCable));
  card.cable->setEnabled(s->has_cable);
  card.receiver->setText(Text(s->receiver_plugged ? kUnplugReceiver : kPlugReceiver));
  card.receiver->setEnabled(s->has_receiver);
  card.power->setText(Text(s->powered ? kSwitchOff : kSwitchOn));
  // Only a wireless mouse has a switch; a cable-only one has its power from the cable.
  card.power->setEnabled(s->has_receiver);
  card.power->setVisible(s->has_receiver);
  card.dpi->setEnabled(online);

  const bool wireless = s->has_receiver;
  card.battery->setEnabled(wireless);
  card.charging->setEnabled(wireless);
  if (!card.battery->isSliderDown()) {
    // Without the blockers, setting the value and the check box here would emit `valueChanged` and
    // `toggled` and call `SetBattery`. That would send the shown values back to the mouse.
    const QSignalBlocker block_slider(card.battery);
    const QSignalBlocker block_check(card.charging);
    // Level 0 sits below the slider's minimum, so the slider shows 1. The number label still shows
    // the reported level, so it reads "0 %". A model without a receiver shows a dash.
    card.battery->setValue(s->battery_level == 0 ? 1 : s->battery_level);
    card.charging->setChecked(s->battery_state != 0);
    card.battery_value->setText(wireless ? QStringLiteral("%1 %").arg(s->battery_level)
                                         : QStringLiteral("\u2013"));
  }
}

// Refreshes at once, so the window never shows stale state until the first tick, and then starts
// polling.
void VirtualDeviceWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
  poll_.start();
}

void VirtualDeviceWindow::hideEvent(QHideEvent* event) {
  // A hidden window stops polling the mouse.
  poll_.stop();
  QWidget::hideEvent(event);
}

}  // namespace qv::gui
