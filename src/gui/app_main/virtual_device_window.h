// The virtual-device window of --simulate: one card per simulated model, with the things a user
// does to a real mouse (plug and unplug the cable and the receiver, switch the mouse off and on,
// press its DPI button, let the battery run down or charge) and what the mouse holds now. It
// drives the virtual mouse directly; the main window learns of it the way it learns of a real
// mouse, through device changes and the mouse's own reports.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace qv::sim {
class VirtualMouse;
}

namespace qv::gui {

class VirtualDeviceWindow : public QWidget {
  Q_OBJECT

 public:
  // `sensor_codes` by device type, to show the current stage's DPI value; a model missing
  // there shows the stage only.
  VirtualDeviceWindow(std::shared_ptr<sim::VirtualMouse> mouse,
                      std::map<std::int32_t, std::uint8_t> sensor_codes, QWidget* parent = nullptr);
  ~VirtualDeviceWindow() override;

  // Reads every model's state from the mouse and shows it (the poll timer does it too, so
  // changes made elsewhere, a DPI stage set from the main window, show up).
  void Refresh();
  // Shows every text in the current interface language (Refresh does it after a change).
  void ApplyTexts();

  // Controls are named "<what>-<device type>": cable, receiver, power, dpi, battery, charging,
  // state, stage; tests find them by these names.
  static QString ControlName(const char* what, std::int32_t device_type);

  // Cards side by side (two fill a wide screen; one fits beside the main window on most).
  void SetColumns(int columns);
  int Columns() const { return columns_; }
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Card {
    std::int32_t device_type = 0;
    QWidget* frame = nullptr;
    QLabel* type = nullptr;
    QLabel* battery_label = nullptr;
    QLabel* dot = nullptr;
    QLabel* state = nullptr;
    QPushButton* cable = nullptr;
    QPushButton* receiver = nullptr;
    QPushButton* power = nullptr;
    QPushButton* dpi = nullptr;
    QLabel* stage = nullptr;
    QSlider* battery = nullptr;
    QLabel* battery_value = nullptr;
    QCheckBox* charging = nullptr;
    QLabel* versions = nullptr;
    std::string shown;  // what the card shows now, to skip repainting an unchanged card
  };

  QWidget* MakeCard(Card& card, const std::string& name);
  void ShowCard(Card& card);
  void SetBattery(std::int32_t device_type);

  std::shared_ptr<sim::VirtualMouse> mouse_;
  std::map<std::int32_t, std::uint8_t> sensor_codes_;
  std::vector<Card> cards_;
  QGridLayout* grid_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* intro_ = nullptr;
  int columns_ = 2;
  QTimer poll_;
};

}  // namespace qv::gui
