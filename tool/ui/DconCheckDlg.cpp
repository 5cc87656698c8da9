// The drive-controller check's glue: the lists and buttons drive the
// mechanism elements, the timer shows what the polling thread read.
#include "ui/DconCheckDlg.h"

#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "ui/AnalogDlg.h"
#include "ui/FeedSensorDlg.h"
#include "ui/LocDialog.h"
#include "ui/Login.h"
#include "ui/MonitorResources.h"
#include "ui/paint.h"

namespace dcon_check_dlg {

// Lets the user run two motors and switch the LEDs by hand while watching sensor bits as lamps.
// OnInit fills the lists, brings the motors and LEDs to a known state and then starts the poller;
// each timer tick shows the poller's latest word. OnCommand routes list changes to ChangeMotor and
// clicks to ToggleMotor or ToggleLed, which change the motor and LED members directly. Those
// members hold the state, and the controls follow them.
const char* const kColourItems[] = {"Gray", "Color"};          // mode flag B 0, 1
const char* const kDirectionItems[] = {"Forward", "Reverse"};  // mode flag A 0, 1

// Selects both the items OnInit puts into a list and the motor setting ChangeMotor takes from it.
enum class ListRole { Speed, Colour, Direction };
// Ties a list control to its motor and role, so that filling the lists and handling their changes
// work from one table.
struct MotorList {
  int id;
  bool feed;  // else the separation (pickup) motor
  ListRole role;
};
constexpr MotorList kMotorLists[] = {
    {kIdcDconFeedSpeed, true, ListRole::Speed},
    {kIdcDconFeedColour, true, ListRole::Colour},
    {kIdcDconFeedDirection, true, ListRole::Direction},
    {kIdcDconPickSpeed, false, ListRole::Speed},
    {kIdcDconPickColour, false, ListRole::Colour},
    {kIdcDconPickDirection, false, ListRole::Direction},
};

// Null tells OnCommand that the id is not a motor list, and it goes on to the buttons.
const MotorList* FindList(int id) {
  for (const MotorList& l : kMotorLists)
    if (l.id == id) return &l;
  return nullptr;
}

}  // namespace dcon_check_dlg

int DconLampPicture(const DconLamp& lamp, uint32_t word) {
  // For the lamp {1250, 31, 137, 138}, the word 0x80000000 shifted right by 31 leaves 1 and gives
  // picture 137; the word 0 gives 138.
  return (word >> lamp.bit) & 1u ? lamp.lit : lamp.dark;
}

CDCONCheckDlg::CDCONCheckDlg(CScanner& scanner, int32_t userLevel)
    : ui::Dialog(LocalizedTemplate(DconTemplate())),
      m_scanner(scanner),
      m_userLevel(userLevel),
      m_feedMotor(&scanner),
      m_pickMotor(&scanner),
      m_flatbedMotor(&scanner),
      m_led(&scanner),
      m_poller(scanner) {
  RegisterLampBitmaps();
}

CDCONCheckDlg::~CDCONCheckDlg() {
  // Nothing is left running; the elements' own ends follow.
  m_feedMotor.Off();
  m_pickMotor.Off();
  m_flatbedMotor.Off();
}

void CDCONCheckDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  ui::SetTimer(window(), kLampTimer, kLampPeriodMs);
  // The test is for equality, so a level with a higher number does not get the button here.
  if (m_userLevel == kLevelAdministrator) {
    ui::EnableWindow(Item(kIdcDconFeedSensor), true);
    ui::ShowWindow(Item(kIdcDconFeedSensor), true);
  }
  // Front and back are cleared in the LED object and in their boxes alike, so the two agree before
  // ToggleLed starts flipping them. The colour switches are not touched here.
  m_led.m_front = 0;
  m_led.m_back = 0;
  ui::SetCheck(Item(kIdcDconFront), 0);
  ui::SetCheck(Item(kIdcDconBack), 0);
  m_led.Apply();
  for (const dcon_check_dlg::MotorList& l : dcon_check_dlg::kMotorLists) {
    const ui::WindowId list = Item(l.id);
    switch (l.role) {
      case dcon_check_dlg::ListRole::Speed:
        for (int speed : kDconSpeeds) ui::AddItem(list, std::to_string(speed));
        break;
      case dcon_check_dlg::ListRole::Colour:
        for (const char* text : dcon_check_dlg::kColourItems) ui::AddItem(list, LocString(text));
        break;
      case dcon_check_dlg::ListRole::Direction:
        for (const char* text : dcon_check_dlg::kDirectionItems) ui::AddItem(list, LocString(text));
        break;
    }
    // Entry 0 of each list matches what both motors are set to below: speed 100 and both flags 0.
    ui::SetCurSel(list, 0);
  }
  for (CMotor* motor : {static_cast<CMotor*>(&m_feedMotor), static_cast<CMotor*>(&m_pickMotor)}) {
    motor->m_speed = kDconSpeeds[0];
    motor->m_flagA = 0;
    motor->m_flagB = 0;
  }
  // Gives every lamp a picture at once instead of after the first timer tick.
  ShowLamps();
  m_poller.Start();
}

void CDCONCheckDlg::OnDestroy() {
  ui::KillTimer(window(), kLampTimer);
  // Polling ends before the panel events are read off below, so the poller is not left running
  // while the dialog is torn down.
  m_poller.Stop();
  // Panel events pressed while the dialog was open are read off here, so
  // the main dialog does not take them for new ones.
  m_scanner.WaitPanelReady();
  ui::Dialog::OnDestroy();
}

void CDCONCheckDlg::OnTimer(uintptr_t timerId) {
  if (timerId == kLampTimer) ShowLamps();
}

void CDCONCheckDlg::ShowLamps() {
  // The word is fetched once per pass, so all lamps show the same reading.
  const uint32_t word = m_poller.Word();
  for (const DconLamp& lamp : kDconLamps) {
    const ui::WindowId control = Item(lamp.control);
    const std::string picture = ui::ResourceName(DconLampPicture(lamp, word));
    // The timer fires about ten times a second; setting only changed pictures avoids needless
    // redrawing.
    if (ui::GetImage(control) != picture) ui::SetImage(control, picture);
  }
}

void CDCONCheckDlg::ToggleMotor(CMotor& motor, int button, const char* startText,
                                const char* stopText) {
  // The caption names what the next click will do, so it shows the stop text while the motor runs.
  if (motor.m_on) {
    ui::SetWindowText(Item(button), LocString(startText));
    motor.Off();
  } else {
    ui::SetWindowText(Item(button), LocString(stopText));
    motor.On();
  }
}

// A flag or speed takes effect at the next start: a running motor is
// stopped, changed and started again.
void CDCONCheckDlg::ChangeMotor(CMotor& motor, int listId) {
  const dcon_check_dlg::MotorList* l = dcon_check_dlg::FindList(listId);
  if (!l) return;
  const ui::WindowId list = Item(listId);
  const int index = ui::GetCurSel(list);
  // Remembered before Off, so that only a motor that was running is started again; a stopped one
  // just takes the new setting.
  const bool wasOn = motor.m_on != 0;
  if (wasOn) motor.Off();
  switch (l->role) {
    case dcon_check_dlg::ListRole::Speed:
      // Index 3 gives speed 400. An index outside the table, such as -1, gives 100 and moves the
      // selection to match, so the list and the motor do not disagree.
      if (index < 0 || index >= static_cast<int>(std::size(kDconSpeeds))) {
        motor.m_speed = kDconSpeeds[0];
        ui::SetCurSel(list, 0);
      } else {
        motor.m_speed = kDconSpeeds[index];
      }
      break;
    case dcon_check_dlg::ListRole::Colour:
      // Only index 1 means "Color"; any other index, a negative one included, counts as "Gray".
      // The direction list below works the same way with "Reverse".
      if (index == 1)
        motor.FlagBOn();
      else
        motor.FlagBOff();
      break;
    case dcon_check_dlg::ListRole::Direction:
      if (index == 1)
        motor.FlagAOn();
      else
        motor.FlagAOff();
      break;
  }
  if (wasOn) motor.On();
}

void CDCONCheckDlg::ToggleLed(int id) {
  // Points at the switch inside m_led that belongs to the button. An unknown id returns before the
  // pointer is used.
  int32_t* sw = nullptr;
  switch (id) {
    case kIdcDconRed:
      sw = &m_led.m_red;
      break;
    case kIdcDconGreen:
      sw = &m_led.m_green;
      break;
    case kIdcDconBlue:
      sw = &m_led.m_blue;
      break;
    case kIdcDconFront:
      sw = &m_led.m_front;
      break;
    case kIdcDconBack:
      sw = &m_led.m_back;
      break;
    default:
      return;
  }
  *sw = *sw ? 0 : 1;
  // The box is set from the switch in m_led, not the other way round, so it cannot drift from what
  // Apply uses.
  ui::SetCheck(Item(id), *sw);
  m_led.Apply();
}

bool CDCONCheckDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (const dcon_check_dlg::MotorList* l = dcon_check_dlg::FindList(id)) {
    // Other notifications from these lists are swallowed without effect and do not reach the base
    // dialog.
    if (notification == ui::kNotifySelChange)
      ChangeMotor(l->feed ? static_cast<CMotor&>(m_feedMotor) : m_pickMotor, id);
    return true;
  }
  if (notification != ui::kNotifyClicked) return ui::Dialog::OnCommand(id, notification, control);
  switch (id) {
    case kIdcDconFeedMotor:
      ToggleMotor(m_feedMotor, id, "&Start", "&Stop");
      return true;
    case kIdcDconPickMotor:
      ToggleMotor(m_pickMotor, id, "S&tart", "S&top");
      return true;
    case kIdcDconRed:
    case kIdcDconGreen:
    case kIdcDconBlue:
    case kIdcDconFront:
    case kIdcDconBack:
      ToggleLed(id);
      return true;
    case kIdcDconUss: {
      CAnalogDlg analog(m_scanner);
      analog.RunModal(window());
      return true;
    }
    case kIdcDconFeedSensor: {
      CFeedSensorAdjustmentDlg feed(m_scanner);
      feed.RunModal(window());
      return true;
    }
    case kIdcDconClose:
      EndModal(ui::kIdCancel);
      return true;
    default:
      return ui::Dialog::OnCommand(id, notification, control);
  }
}
