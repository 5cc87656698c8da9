// The Qt 6 Widgets back end: a GUI thread of the ui layer runs the
// QApplication; the model's changes reach it as queued calls and are
// mirrored into one widget per window; a person's input goes back into the
// model as the user actions of window.h, queued to the owner's thread
// without waiting, so the GUI thread never waits for a thread that may be
// waiting for it.
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <mutex>
#include <thread>

#include "backend.h"
#include "platform/keystate.h"
#include "qt_backend.h"
#include "ui/controls.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/paint.h"

namespace ui {
namespace {

using detail::Change;

// How long a caller waits for the GUI thread: far beyond any answer.
constexpr auto kGuiWait = std::chrono::seconds(60);
// Dialog fonts are small: the layouts are made for about 8-point text.
constexpr int kFontPixels = 11;
// The font's average character width, for a text measured without the
// toolkit.
constexpr int kAverageCharPixels = 6;
const char* const kWindowProperty = "vxWindow";
// How the control takes the focus by its kind; the Tab key stops only at
// those whose style asks for it.
const char* const kFocusProperty = "vxFocus";

// The model's pixels are 0x00BBGGRR words: in memory the bytes red,
// green, blue and a spare, which is the toolkit's RGBX8888 (whose spare
// byte it ignores when it converts). The picture is read in place and
// copied once, into the toolkit's own layout.
QImage ToQImage(const std::vector<uint32_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return {};
  const QImage view(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4,
                    QImage::Format_RGBX8888);
  return view.convertToFormat(QImage::Format_RGB32);
}

QImage ToQImage(const Image& image) { return ToQImage(image.pixels, image.width, image.height); }

// A painted surface: what was painted, and clear where nothing was, so
// that the dialog's background shows there.
QImage SurfaceImage(const Surface& surface) {
  QImage out = ToQImage(surface.pixels, surface.width, surface.height).convertToFormat(QImage::Format_ARGB32);
  if (surface.painted.size() != surface.pixels.size()) return out;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (!surface.Painted(x, y)) row[x] = qRgba(0, 0, 0, 0);
  }
  return out;
}

// And back: the toolkit's picture as the model's pixels.
Image FromQImage(const QImage& picture) {
  const QImage rgbx = picture.convertToFormat(QImage::Format_RGBX8888);
  Image out;
  out.width = rgbx.width();
  out.height = rgbx.height();
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + size_t(y) * size_t(out.width), rgbx.constScanLine(y), size_t(out.width) * 4);
  // The toolkit's spare byte is 0xFF; the model's is 0.
  for (uint32_t& pixel : out.pixels) pixel &= 0x00FFFFFF;
  return out;
}

QColor ToQColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A caption's "&x" marks a keyboard mnemonic; a label without a buddy
// would show the "&", so it is taken out there ("&&" is one "&").
QString PlainCaption(const std::string& text) {
  QString out;
  const QString in = QString::fromStdString(text);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&' && i + 1 < in.size()) ++i;
    out += in[i];
  }
  return out;
}

// A push button that keeps the modifier keys the person held as they
// pressed it (by mouse or by key).
class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  Qt::KeyboardModifiers Held() const { return held_; }
  bool captionLeft = false;

 protected:
  // A caption at the left: the button's frame as the style draws it, the
  // text beside its left edge.
  void paintEvent(QPaintEvent* event) override {
    if (!captionLeft) {
      QPushButton::paintEvent(event);
      return;
    }
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    style()->drawItemText(&painter, rect().adjusted(margin, 0, -margin, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                          option.palette, isEnabled(), caption, QPalette::ButtonText);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    held_ = event->modifiers();
    QPushButton::mouseReleaseEvent(event);
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    held_ = event->modifiers();
    QPushButton::keyReleaseEvent(event);
  }

 private:
  Qt::KeyboardModifiers held_;
};

// A track bar with the model's tick marks (Qt draws only evenly spaced ones).
class TrackBar : public QSlider {
 public:
  using QSlider::QSlider;
  std::vector<int> ticks;
  bool ticksTop = false;
  bool noTicks = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QSlider::paintEvent(event);
    if (noTicks) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = (orientation() == Qt::Horizontal ? width() : height()) - handle.width();
    std::vector<int> marks = ticks;
    marks.push_back(minimum());
    marks.push_back(maximum());
    for (int value : marks) {
      const int at = QStyle::sliderPositionFromValue(minimum(), maximum(), value, span) + handle.width() / 2;
      if (orientation() == Qt::Horizontal) {
        const int y = ticksTop ? 1 : height() - 4;
        painter.drawLine(at, y, at, y + 3);
      } else {
        const int x = ticksTop ? 1 : width() - 4;
        painter.drawLine(x, at, x + 3, at);
      }
    }
  }
};

// A lamp or icon: the registered image, else a disc of the colour.
class Lamp : public QWidget {
 public:
  using QWidget::QWidget;
  QImage image;
  QColor color;
  std::optional<QStyle::StandardPixmap> systemIcon;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!image.isNull()) {
      painter.drawImage(rect(), image);
      return;
    }
    if (systemIcon) {
      const int side = std::min(width(), height());
      painter.drawPixmap(0, 0, style()->standardIcon(*systemIcon, nullptr, this).pixmap(side, side));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::darkGray);
    painter.setBrush(color);
    const int side = std::min(width(), height()) - 2;
    painter.drawEllipse((width() - side) / 2, (height() - side) / 2, side, side);
  }
};

// What the owner painted into the window's surface, laid over its control.
class SurfaceView : public QWidget {
 public:
  explicit SurfaceView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
  }
};

// A tab control: the row of tabs over a framed page area.
class TabControl : public QWidget {
 public:
  explicit TabControl(QWidget* parent) : QWidget(parent), bar(new QTabBar(this)) {
    bar->setDrawBase(false);
    bar->setExpanding(false);
  }
  QTabBar* bar;

 protected:
  void resizeEvent(QResizeEvent*) override { bar->setGeometry(0, 0, width(), kTabHeaderHeight); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(0, kTabHeaderHeight - 1, width() - 1, height() - kTabHeaderHeight);
  }
};

// Up and down arrows.
class SpinArrows : public QWidget {
 public:
  explicit SpinArrows(QWidget* parent) : QWidget(parent), up(new QToolButton(this)), down(new QToolButton(this)) {
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    // The arrows are clicked; the Tab key goes to the field beside them.
    up->setFocusPolicy(Qt::NoFocus);
    down->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up);
    layout->addWidget(down);
    up->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    down->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  QToolButton* up;
  QToolButton* down;
};

// A window of the model, a dialog or a page of one: the left button's
// presses, moves and releases over it, or over a control of it that takes
// no clicks of its own, are the model's mouse messages.
class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(WindowId window, QWidget* parent = nullptr)
      : QWidget(parent), window_(window) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { Mouse(kMsgLButtonDown, event); }
  void mouseMoveEvent(QMouseEvent* event) override { Mouse(kMsgMouseMove, event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Mouse(kMsgLButtonUp, event); }

  WindowId window_;

 private:
  void Mouse(uint32_t message, QMouseEvent* event) {
    if (message != kMsgMouseMove && event->button() != Qt::LeftButton) {
      event->ignore();
      return;
    }
    const QPoint p = event->position().toPoint();
    const uintptr_t held = event->buttons() & Qt::LeftButton ? kMouseLeftDown : 0;
    PostMessage(window_, message, held, MousePoint({p.x(), p.y()}));
    event->accept();
  }
};

// A top-level window: closing it is the model's to decide.
class TopWindow : public WindowWidget {
 public:
  explicit TopWindow(WindowId window) : WindowWidget(window) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    CloseByUser(window_);
  }
  // A person's new size by the frame (only a resizable window has one).
  void resizeEvent(QResizeEvent* event) override {
    WindowWidget::resizeEvent(event);
    const Rect r = GetWindowRect(window_).value_or(Rect{});
    if (r.Width() != width() || r.Height() != height()) ResizeByUser(window_, width(), height());
  }
};

// The virtual key of a key the toolkit reports; 0 for one the model does
// not name.
uint32_t VirtualKey(const QKeyEvent* event) {
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return (event->modifiers() & Qt::KeypadModifier) ? kKeyNumpad0 + uint32_t(key - Qt::Key_0) : uint32_t('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint32_t('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return kKeyF1 + uint32_t(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyReturn;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_Backspace: return kKeyBack;
    default: return 0;
  }
}

// A top-level window's system menu, opened where the window starts: its
// entries as the model has them; a choice is the model's.
void OpenSystemMenu(WindowId top, QWidget* widget) {
  auto* menu = new QMenu(widget);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const MenuEntry& entry : GetSystemMenu(top)) {
    if (!entry.id) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromStdString(entry.text));
    const uint32_t id = entry.id;
    QObject::connect(action, &QAction::triggered, [top, id] { ChooseSystemMenu(top, id); });
  }
  menu->popup(widget->mapToGlobal(QPoint(0, 0)));
}

// A person's key goes to the model's window that has it (the control with
// the focus) as key-down and key-up messages, before the control's own
// handling, which still types into an edit. Alt+Space opens the system
// menu, as the system's.
class KeyFilter : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::AltModifier && object->isWidgetType()) {
      QWidget* top = static_cast<QWidget*>(object)->window();
      if (!top->property(kWindowProperty).isValid()) return false;
      if (event->type() == QEvent::KeyPress) OpenSystemMenu(top->property(kWindowProperty).toULongLong(), top);
      return true;
    }
    const uint32_t vk = VirtualKey(key);
    if (!vk || !object->isWidgetType()) return false;
    // A menu's keys are the menu's own.
    if (static_cast<QWidget*>(object)->window()->windowType() == Qt::Popup) return false;
    // The nearest widget that shows a model window.
    QObject* at = object;
    while (at && !at->property(kWindowProperty).isValid()) at = at->parent();
    if (!at) return false;
    const WindowId window = at->property(kWindowProperty).toULongLong();
    intptr_t lParam = 1;
    if (key->modifiers() & Qt::ControlModifier) lParam |= kKeyHeldControl;
    if (key->modifiers() & Qt::ShiftModifier) lParam |= kKeyHeldShift;
    if (event->type() == QEvent::KeyPress) PostMessage(window, kMsgKeyDown, vk, lParam);
    else PostMessage(window, kMsgKeyUp, vk, lParam | (intptr_t{3} << 30));
    return false;
  }
};

uint16_t ScrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return kScrollLineDown;
    case QAbstractSlider::SliderSingleStepSub: return kScrollLineUp;
    case QAbstractSlider::SliderPageStepAdd: return kScrollPageDown;
    case QAbstractSlider::SliderPageStepSub: return kScrollPageUp;
    case QAbstractSlider::SliderToMinimum: return kScrollTop;
    case QAbstractSlider::SliderToMaximum: return kScrollBottom;
    default: return kScrollThumbTrack;
  }
}

void StopAtExit();

QFont FontOf(const Font& font);

// The glyphs of a run of text, drawn by the toolkit's fonts on its own
// thread, without smoothing: each pixel ink or not.
std::vector<uint8_t> MakeTextMask(const TextRun& run, int width, int height) {
  std::vector<uint8_t> mask;
  detail::RunOnGuiThread([&] {
    QImage picture(width, height, QImage::Format_Grayscale8);
    picture.fill(0);
    QPainter painter(&picture);
    QFont font = FontOf(run.font);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const Qt::Alignment horizontal = run.align == TextAlign::Center  ? Qt::AlignHCenter
                                     : run.align == TextAlign::Right ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
    painter.drawText(QRect(0, 0, width, height), int(horizontal | Qt::AlignVCenter), QString::fromStdString(run.text));
    painter.end();
    mask.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) std::memcpy(mask.data() + size_t(y) * size_t(width), picture.constScanLine(y), size_t(width));
  });
  return mask;
}

// --- One adapter per control kind: how its widget is made (and what a
// person does to it becomes in the model) and how the model's state is
// mirrored into it. The mirror does what all kinds share.

QString Text(WindowId window) { return QString::fromStdString(GetWindowText(window)); }

Qt::Alignment Horizontal(WindowId window) {
  switch (AlignmentOf(window)) {
    case TextAlign::Center: return Qt::AlignHCenter;
    case TextAlign::Right: return Qt::AlignRight;
    case TextAlign::Left: break;
  }
  return Qt::AlignLeft;
}

// A control's own font over the layer's.
QFont FontOf(const Font& font) {
  QFont out = font.fixedPitch ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
  if (!font.face.empty()) out.setFamily(QString::fromStdString(font.face));
  out.setPixelSize(font.height > 0 ? font.height : kFontPixels);
  out.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
  out.setItalic(font.italic);
  if (font.fixedPitch) {
    out.setFixedPitch(true);
    out.setStyleHint(QFont::Monospace);
  }
  return out;
}

std::optional<QStyle::StandardPixmap> SystemPixmap(const std::string& name) {
  if (name == SystemIconName(kIconWarning)) return QStyle::SP_MessageBoxWarning;
  if (name == SystemIconName(kIconInformation)) return QStyle::SP_MessageBoxInformation;
  if (name == SystemIconName(kIconError)) return QStyle::SP_MessageBoxCritical;
  if (name == SystemIconName(kIconQuestion)) return QStyle::SP_MessageBoxQuestion;
  return std::nullopt;
}

// Replaces a list's texts when they differ from the model's.
template <class ClearFn, class AddFn, class TextFn>
void SyncItems(WindowId window, ClearFn clear, AddFn add, int count, TextFn textAt) {
  const std::vector<std::string> items = GetItems(window);
  bool same = int(items.size()) == count;
  for (int i = 0; same && i < count; ++i) same = textAt(i).toStdString() == items[size_t(i)];
  if (same) return;
  clear();
  for (const std::string& item : items) add(QString::fromStdString(item));
}

QWidget* MakeWindow(WindowId window, QWidget* parent) {
  if (parent) return new WindowWidget(window, parent);
  auto* top = new TopWindow(window);
  top->setAttribute(Qt::WA_DeleteOnClose, false);
  return top;
}

// A window icon: the picture registered under the icon's name.
QIcon IconOf(IconHandle icon) {
  if (!icon) return {};
  const QImage image = ToQImage(FindImage(GetIconName(icon)));
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void SyncWindow(WindowId window, QWidget* w) {
  if (GetParent(window)) return;
  w->setWindowTitle(Text(window));
  // A window without a close box keeps its title; new flags hide a
  // window, which the end of the mirror's sync shows again.
  Qt::WindowFlags flags = GetStyle(window) & kStyleNoClose
                              ? Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              : Qt::WindowFlags(Qt::Window);
  if (IsTopmost(window)) flags |= Qt::WindowStaysOnTopHint;
  if (w->windowFlags() != flags) w->setWindowFlags(flags);
  // Only a resizable window takes a person's new size.
  const Rect r = GetWindowRect(window).value_or(Rect{});
  if (GetStyle(window) & kStyleResizable) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else if (r.Width() > 0 && r.Height() > 0) {
    w->setFixedSize(r.Width(), r.Height());
  }
  const IconHandle large = GetWindowIcon(window, true);
  w->setWindowIcon(IconOf(large ? large : GetWindowIcon(window, false)));
}

QWidget* MakeButton(WindowId window, QWidget* parent) {
  auto* b = new PushButton(parent);
  QObject::connect(b, &QPushButton::clicked, [window, b] {
    // What the button does may depend on a key held with the press.
    platform::SetKeyDown(platform::Key::Shift, b->Held().testFlag(Qt::ShiftModifier));
    platform::SetKeyDown(platform::Key::Control, b->Held().testFlag(Qt::ControlModifier));
    Click(window);
  });
  return b;
}

void SyncButton(WindowId window, QWidget* w) {
  auto* b = static_cast<PushButton*>(w);
  b->setText(Text(window));
  b->captionLeft = AlignmentOf(window) == TextAlign::Left;
  b->update();
}

QWidget* MakeCheckBox(WindowId window, QWidget* parent) {
  QAbstractButton* b = nullptr;
  if (GetStyle(window) & kStylePushLike) {
    // A push button that stays down while checked.
    b = new QPushButton(parent);
    b->setCheckable(true);
  } else {
    b = new QCheckBox(parent);
  }
  QObject::connect(b, &QAbstractButton::clicked, [window] { Click(window); });
  return b;
}

QWidget* MakeRadioButton(WindowId window, QWidget* parent) {
  auto* b = new QRadioButton(parent);
  b->setAutoExclusive(false);  // the model keeps the groups
  QObject::connect(b, &QRadioButton::clicked, [window] { Click(window); });
  return b;
}

void SyncCheck(WindowId window, QWidget* w) {
  auto* b = static_cast<QAbstractButton*>(w);
  b->setText(Text(window));
  b->setChecked(GetCheck(window) != 0);
}

QWidget* MakeStatic(WindowId window, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (GetStyle(window) & kStyleEtchedLine) l->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  return l;
}

void SyncStatic(WindowId window, QWidget* w) {
  auto* l = static_cast<QLabel*>(w);
  l->setText(PlainCaption(GetWindowText(window)));
  l->setAlignment(Horizontal(window) | Qt::AlignVCenter);
}

QWidget* MakeEdit(WindowId window, QWidget* parent) {
  if (GetStyle(window) & kStyleMultiLine) {
    auto* e = new QPlainTextEdit(parent);
    QObject::connect(e, &QPlainTextEdit::textChanged, [window, e] {
      if (!e->signalsBlocked()) TypeText(window, e->toPlainText().toStdString());
    });
    return e;
  }
  auto* e = new QLineEdit(parent);
  QObject::connect(e, &QLineEdit::textEdited, [window](const QString& text) { TypeText(window, text.toStdString()); });
  return e;
}

void SyncEdit(WindowId window, QWidget* w) {
  const std::string text = GetWindowText(window);
  const bool readOnly = GetStyle(window) & kStyleReadOnly;
  const uint32_t style = GetStyle(window);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    const size_t limit = GetTextLimit(window);
    e->setMaxLength(limit ? int(limit) : 32767);
    e->setReadOnly(readOnly);
    e->setAlignment(Horizontal(window) | Qt::AlignVCenter);
    e->setEchoMode(style & kStylePassword ? QLineEdit::Password : QLineEdit::Normal);
    if (e->text().toStdString() != text) e->setText(QString::fromStdString(text));
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    p->setReadOnly(readOnly);
    p->setVerticalScrollBarPolicy(style & kStyleVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (p->toPlainText().toStdString() != text) p->setPlainText(QString::fromStdString(text));
  }
}

QWidget* MakeLamp(WindowId, QWidget* parent) { return new Lamp(parent); }

void SyncLamp(WindowId window, QWidget* w) {
  auto* lamp = static_cast<Lamp*>(w);
  const std::string name = GetImage(window);
  lamp->image = ToQImage(FindImage(name));
  lamp->systemIcon = SystemPixmap(name);
  lamp->color = ToQColor(GetColor(window));
  lamp->update();
}

QWidget* MakeComboBox(WindowId window, QWidget* parent) {
  auto* c = new QComboBox(parent);
  QObject::connect(c, &QComboBox::activated, [window](int index) { SelectItem(window, index); });
  return c;
}

void SyncComboBox(WindowId window, QWidget* w) {
  auto* c = static_cast<QComboBox*>(w);
  SyncItems(window, [c] { c->clear(); }, [c](const QString& s) { c->addItem(s); }, c->count(),
            [c](int i) { return c->itemText(i); });
  c->setCurrentIndex(GetCurSel(window));
}

QWidget* MakeListBox(WindowId window, QWidget* parent) {
  auto* l = new QListWidget(parent);
  QObject::connect(l, &QListWidget::currentRowChanged, [window](int row) {
    if (row >= 0) SelectItem(window, row);
  });
  return l;
}

void SyncListBox(WindowId window, QWidget* w) {
  auto* l = static_cast<QListWidget*>(w);
  SyncItems(window, [l] { l->clear(); }, [l](const QString& s) { l->addItem(s); }, l->count(),
            [l](int i) { return l->item(i)->text(); });
  l->setCurrentRow(GetCurSel(window));
}

QWidget* MakeSlider(WindowId window, QWidget* parent) {
  const Qt::Orientation o = (GetStyle(window) & kStyleVertical) ? Qt::Vertical : Qt::Horizontal;
  QAbstractSlider* s = GetKind(window) == ControlKind::TrackBar ? static_cast<QAbstractSlider*>(new TrackBar(o, parent))
                                                                : new QScrollBar(o, parent);
  QObject::connect(s, &QAbstractSlider::actionTriggered, [window, s](int action) {
    if (action != QAbstractSlider::SliderNoAction) Scroll(window, s->sliderPosition(), ScrollCode(action));
  });
  QObject::connect(s, &QAbstractSlider::sliderReleased,
                   [window, s] { Scroll(window, s->sliderPosition(), kScrollThumbPosition); });
  return s;
}

void SyncSlider(WindowId window, QWidget* w) {
  auto* s = static_cast<QAbstractSlider*>(w);
  const Range r = GetRange(window);
  s->setRange(std::min(r.min, r.max), std::max(r.min, r.max));
  s->setPageStep(GetPageSize(window));
  s->setSingleStep(GetLineSize(window));
  if (!s->isSliderDown()) s->setValue(GetPos(window));
  if (auto* t = dynamic_cast<TrackBar*>(s)) {
    t->ticks = GetTicks(window);
    t->ticksTop = GetStyle(window) & kStyleTicksTop;
    t->noTicks = GetStyle(window) & kStyleNoTicks;
    t->update();
  }
}

QWidget* MakeSpin(WindowId window, QWidget* parent) {
  auto* s = new SpinArrows(parent);
  auto step = [window](int delta) {
    const Range r = GetRange(window);
    // The up arrow goes toward the maximum, whichever way the range runs.
    Scroll(window, GetPos(window) + (r.max >= r.min ? delta : -delta), kScrollThumbPosition);
  };
  QObject::connect(s->up, &QToolButton::clicked, [step] { step(1); });
  QObject::connect(s->down, &QToolButton::clicked, [step] { step(-1); });
  return s;
}

QWidget* MakeProgress(WindowId, QWidget* parent) {
  auto* p = new QProgressBar(parent);
  p->setTextVisible(false);
  return p;
}

void SyncProgress(WindowId window, QWidget* w) {
  auto* p = static_cast<QProgressBar*>(w);
  const Range r = GetRange(window);
  p->setRange(std::min(r.min, r.max), std::max(r.min, r.max));
  p->setValue(GetPos(window));
}

QWidget* MakeTab(WindowId window, QWidget* parent) {
  auto* t = new TabControl(parent);
  QObject::connect(t->bar, &QTabBar::tabBarClicked, [window](int index) {
    if (index >= 0) SelectItem(window, index);
  });
  return t;
}

void SyncTab(WindowId window, QWidget* w) {
  QTabBar* bar = static_cast<TabControl*>(w)->bar;
  const QSignalBlocker blockBar(bar);
  SyncItems(
      window, [bar] { while (bar->count()) bar->removeTab(0); }, [bar](const QString& s) { bar->addTab(s); },
      bar->count(), [bar](int i) { return bar->tabText(i); });
  bar->setCurrentIndex(GetCurSel(window));
}

QWidget* MakeGroupBox(WindowId, QWidget* parent) { return new QGroupBox(parent); }

void SyncGroupBox(WindowId window, QWidget* w) { static_cast<QGroupBox*>(w)->setTitle(Text(window)); }

QWidget* MakeBitmap(WindowId, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

void SyncBitmap(WindowId window, QWidget* w) {
  static_cast<QLabel*>(w)->setPixmap(QPixmap::fromImage(ToQImage(FindImage(GetImage(window)))));
}

QWidget* MakeListView(WindowId window, QWidget* parent) {
  auto* t = new QTreeWidget(parent);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->header()->setStretchLastSection(false);
  QObject::connect(t, &QTreeWidget::currentItemChanged, [window, t](QTreeWidgetItem* item) {
    const int row = item ? t->indexOfTopLevelItem(item) : -1;
    if (row >= 0) SelectItem(window, row);
  });
  return t;
}

void SyncListView(WindowId window, QWidget* w) {
  auto* t = static_cast<QTreeWidget*>(w);
  const std::vector<Column> columns = GetColumns(window);
  const int count = std::max<int>(int(columns.size()), 1);
  t->setColumnCount(count);
  QStringList labels;
  for (size_t c = 0; c < columns.size(); ++c) {
    labels << QString::fromStdString(columns[c].text);
    t->setColumnWidth(int(c), columns[c].width);
  }
  t->setHeaderLabels(labels);
  const int rows = GetItemCount(window);
  while (t->topLevelItemCount() > rows) delete t->takeTopLevelItem(t->topLevelItemCount() - 1);
  while (t->topLevelItemCount() < rows) t->addTopLevelItem(new QTreeWidgetItem);
  for (int r = 0; r < rows; ++r) {
    QTreeWidgetItem* item = t->topLevelItem(r);
    for (int c = 0; c < count; ++c) {
      item->setText(c, QString::fromStdString(GetItemText(window, r, c)));
      const TextAlign align = size_t(c) < columns.size() ? columns[size_t(c)].align : TextAlign::Left;
      item->setTextAlignment(c, (align == TextAlign::Right    ? Qt::AlignRight
                                 : align == TextAlign::Center ? Qt::AlignHCenter
                                                              : Qt::AlignLeft) |
                                    Qt::AlignVCenter);
    }
  }
  const int sel = GetCurSel(window);
  t->setCurrentItem(sel >= 0 && sel < rows ? t->topLevelItem(sel) : nullptr);
}

QWidget* MakePlain(WindowId, QWidget* parent) { return new QWidget(parent); }

void SyncNothing(WindowId, QWidget*) {}

struct Adapter {
  QWidget* (*make)(WindowId window, QWidget* parent);
  void (*sync)(WindowId window, QWidget* widget);
};

constexpr std::pair<ControlKind, Adapter> kAdapters[] = {
    {ControlKind::Window, {MakeWindow, SyncWindow}},
    {ControlKind::Button, {MakeButton, SyncButton}},
    {ControlKind::Static, {MakeStatic, SyncStatic}},
    {ControlKind::Edit, {MakeEdit, SyncEdit}},
    {ControlKind::CheckBox, {MakeCheckBox, SyncCheck}},
    {ControlKind::Icon, {MakeLamp, SyncLamp}},
    {ControlKind::RadioButton, {MakeRadioButton, SyncCheck}},
    {ControlKind::ComboBox, {MakeComboBox, SyncComboBox}},
    {ControlKind::ListBox, {MakeListBox, SyncListBox}},
    {ControlKind::ScrollBar, {MakeSlider, SyncSlider}},
    {ControlKind::Spin, {MakeSpin, SyncNothing}},
    {ControlKind::Progress, {MakeProgress, SyncProgress}},
    {ControlKind::TrackBar, {MakeSlider, SyncSlider}},
    {ControlKind::Tab, {MakeTab, SyncTab}},
    {ControlKind::GroupBox, {MakeGroupBox, SyncGroupBox}},
    {ControlKind::Bitmap, {MakeBitmap, SyncBitmap}},
    {ControlKind::Custom, {MakePlain, SyncNothing}},
    {ControlKind::ListView, {MakeListView, SyncListView}},
};

// A kind without an adapter of its own is shown as a plain window.
const Adapter& AdapterOf(ControlKind kind) {
  static constexpr Adapter kPlain{MakePlain, SyncNothing};
  for (const auto& [k, adapter] : kAdapters)
    if (k == kind) return adapter;
  return kPlain;
}


// Everything below runs on the GUI thread, except where said.
class Mirror {
 public:
  QWidget* Widget(WindowId window) {
    auto it = widgets_.find(window);
    return it == widgets_.end() ? nullptr : it->second.data();
  }

  void Apply(WindowId window, Change change) {
    switch (change) {
      case Change::Created: Create(window); break;
      case Change::Destroyed: Destroy(window); break;
      case Change::State: Sync(window); break;
      case Change::Order: Restack(window); break;
      case Change::Surface: ShowSurface(window); break;
    }
  }

  // Shows every window the model has now (the back end may start late).
  void CreateAll() {
    for (WindowId top : TopLevelWindows()) CreateTree(top);
  }

  void Clear() {
    for (auto& [window, widget] : widgets_)
      if (widget && !widget->parentWidget()) delete widget.data();
    widgets_.clear();
    surfaces_.clear();
  }

 private:
  void CreateTree(WindowId window) {
    Create(window);
    for (WindowId child : GetChildren(window)) CreateTree(child);
  }

  void Create(WindowId window) {
    if (Widget(window) || !IsWindow(window)) return;
    const WindowId parent = GetParent(window);
    QWidget* parentWidget = parent ? Widget(parent) : nullptr;
    if (parent && !parentWidget) return;  // its parent went meanwhile
    const ControlKind kind = GetKind(window).value_or(ControlKind::Window);
    QWidget* w = AdapterOf(kind).make(window, parentWidget);
    w->setProperty(kWindowProperty, QVariant::fromValue<qulonglong>(window));
    w->setProperty(kFocusProperty, static_cast<int>(w->focusPolicy()));
    widgets_[window] = w;
    Sync(window);
    if (parent) Restack(parent);
    else StopAtExit();  // a new window may have made some of the toolkit's lasting objects
  }

  void Destroy(WindowId window) {
    QWidget* w = Widget(window);
    if (!w) return;
    for (auto it = widgets_.begin(); it != widgets_.end();) {
      if (it->second && (it->second == w || w->isAncestorOf(it->second))) {
        surfaces_.erase(it->first);
        asked_.erase(it->first);
        it = widgets_.erase(it);
      } else {
        ++it;
      }
    }
    w->hide();
    w->deleteLater();
  }

  // Mirrors the window's state into its widget, signals blocked: what the
  // model was told is no user's action.
  void Sync(WindowId window) {
    QWidget* w = Widget(window);
    if (!w) return;
    const QSignalBlocker block(w);
    const ControlKind kind = GetKind(window).value_or(ControlKind::Window);
    const WindowId parent = GetParent(window);
    if (std::optional<Rect> r = GetWindowRect(window)) {
      if (parent) w->setGeometry(r->left, r->top, std::max(r->Width(), 0), std::max(r->Height(), 0));
      else if (r->Width() > 0 && r->Height() > 0) w->setGeometry(r->left, r->top, r->Width(), r->Height());
    }
    w->setEnabled(IsWindowEnabled(window));
    const auto focus = static_cast<Qt::FocusPolicy>(w->property(kFocusProperty).toInt());
    if (parent && focus != Qt::NoFocus)
      w->setFocusPolicy(GetStyle(window) & kStyleTabStop ? focus : Qt::ClickFocus);
    w->setToolTip(QString::fromStdString(GetToolTip(window)));
    if (const std::optional<Font> font = GetFont(window)) w->setFont(FontOf(*font));
    AdapterOf(kind).sync(window, w);
    if (auto* label = qobject_cast<QLabel*>(w); label && surfaces_.count(window) && surfaces_[window]) label->clear();
    if (GetFocus() == window && !w->hasFocus()) w->setFocus();
    // A window its owner paints is asked to, once it has a procedure to
    // do so, and again at each new size.
    if ((kind == ControlKind::Custom || kind == ControlKind::Static) && GetWindowProc(window)) {
      const QSize size = w->size();
      auto& asked = asked_[window];
      if (asked != size) {
        asked = size;
        InvalidateWindow(window);
      }
    }
    w->setVisible(IsShown(window));
  }

  // The children in the model's Z order (first on top, and first in the tab
  // order); group boxes and tab controls lie beneath the controls they
  // frame, so that clicks reach those.
  void Restack(WindowId parent) {
    if (!parent) {
      const std::vector<WindowId> order = WindowOrder();
      for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (QWidget* w = Widget(*it); w && w->isVisible()) w->raise();
      return;
    }
    const std::vector<WindowId> children = GetChildren(parent);
    QWidget* previous = nullptr;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (QWidget* w = Widget(*it)) w->raise();
    for (WindowId child : children) {
      QWidget* w = Widget(child);
      if (!w) continue;
      const ControlKind kind = GetKind(child).value_or(ControlKind::Window);
      if (kind == ControlKind::GroupBox || kind == ControlKind::Tab) w->lower();
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }

  void ShowSurface(WindowId window) {
    QWidget* w = Widget(window);
    if (!w) return;
    const Surface surface = GetSurface(window);
    if (surface.width == 0) return;
    QPointer<SurfaceView>& view = surfaces_[window];
    if (!view) view = new SurfaceView(w);
    view->picture = SurfaceImage(surface);
    // The owner paints the window: a label's own text is not shown under it.
    if (auto* label = qobject_cast<QLabel*>(w)) label->clear();
    view->setGeometry(0, 0, surface.width, surface.height);
    view->raise();
    view->show();
    view->update();
  }

  std::map<WindowId, QPointer<QWidget>> widgets_;
  std::map<WindowId, QPointer<SurfaceView>> surfaces_;
  std::map<WindowId, QSize> asked_;  // the size each painted window was last asked to paint at
};

struct Gui {
  // Guards thread, running and bridge; bridge is used under it from any thread.
  std::mutex lock;
  std::thread thread;
  std::shared_future<void> ended;  // ready when the GUI thread has done its work
  bool running = false;
  bool stopped = false;  // Qt binds its application to the first thread: no second start
  bool exiting = false;  // stopped by the program's exit, not by StopGui
  QObject* bridge = nullptr;  // lives on the GUI thread: queued calls go through it
  uint32_t threadId = 0;
  Mirror* mirror = nullptr;  // GUI thread only
};

Gui& G() {
  static Gui* gui = new Gui;  // outlives every thread that may still change a window
  return *gui;
}

// Queues fn to the GUI thread; false when it does not run.
bool Post(std::function<void()> fn) {
  Gui& g = G();
  std::lock_guard guard(g.lock);
  if (!g.bridge) return false;
  QMetaObject::invokeMethod(g.bridge, std::move(fn), Qt::QueuedConnection);
  return true;
}

void Listen(WindowId window, Change change) {
  Post([window, change] {
    if (Mirror* m = G().mirror) m->Apply(window, change);
  });
}

bool OnGuiThread() {
  Gui& g = G();
  std::lock_guard guard(g.lock);
  return g.running && g.thread.get_id() == std::this_thread::get_id();
}

void GuiMain(std::promise<bool>* started, std::shared_ptr<std::promise<void>> ended) {
  struct SignalEnd {
    std::shared_ptr<std::promise<void>> ended;
    ~SignalEnd() { ended->set_value(); }
  } signalEnd{std::move(ended)};
  static int argc = 1;
  static char name[] = "vx2200a";
  static char* argv[] = {name, nullptr};
  detail::SendWithoutWaiting(true);
  auto app = std::make_unique<QApplication>(argc, argv);
  app->setQuitOnLastWindowClosed(false);
  QFont font = app->font();
  font.setPixelSize(kFontPixels);
  app->setFont(font);
  KeyFilter keys;
  app->installEventFilter(&keys);
  auto bridge = std::make_unique<QObject>();
  Mirror mirror;
  {
    Gui& g = G();
    std::lock_guard guard(g.lock);
    g.bridge = bridge.get();
    g.mirror = &mirror;
  }
  detail::SetBackendListener(&Listen);
  detail::SetTextMaskMaker(&MakeTextMask);
  mirror.CreateAll();
  started->set_value(true);
  app->exec();
  detail::SetTextMaskMaker(nullptr);
  detail::SetBackendListener(nullptr);
  bool exiting = false;
  {
    Gui& g = G();
    std::lock_guard guard(g.lock);
    g.bridge = nullptr;
    g.mirror = nullptr;
    exiting = g.exiting;
  }
  if (exiting) {
    // The exit may already have destroyed some of the toolkit's own
    // objects, which its teardown would use: what it holds is kept, still
    // reachable, for the process's last moments.
    static QApplication* kept = nullptr;
    static QObject* keptBridge = nullptr;
    kept = app.release();
    keptBridge = bridge.release();
    (void)kept;
    (void)keptBridge;
    return;
  }
  mirror.Clear();
  bridge.reset();
  // Calls queued to the bridge are dropped with it; the application goes
  // last, on the thread that made it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app.reset();
}

bool DisplayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// A program that did not stop the toolkit (ui/gui.h) has its loop ended at
// exit: the toolkit's own process-wide objects are destroyed at exit, in
// the reverse order of their making, and it makes them as it goes (fonts,
// styles, platform state); so the stop is registered again after each
// step that may have made some, to run before they go. Only its first run
// does anything.
void StopForExit() {
  {
    Gui& g = G();
    std::lock_guard guard(g.lock);
    g.exiting = true;
  }
  StopGui();
}

void StopAtExit() { std::atexit(StopForExit); }

}  // namespace

bool StartGui() {
  Gui& g = G();
  std::promise<bool> started;
  {
    std::lock_guard guard(g.lock);
    if (g.running) return true;
    if (g.stopped) return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!DisplayPresent() && !(platform && *platform)) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g.running = true;
    auto ended = std::make_shared<std::promise<void>>();
    g.ended = ended->get_future().share();
    g.thread = std::thread(GuiMain, &started, ended);
  }
  auto future = started.get_future();
  if (future.wait_for(kGuiWait) != std::future_status::ready) return false;
  StopAtExit();
  return future.get();
}

bool GuiRunning() {
  Gui& g = G();
  std::lock_guard guard(g.lock);
  return g.running;
}

void StopGui() {
  Gui& g = G();
  std::thread thread;
  std::shared_future<void> ended;
  {
    std::lock_guard guard(g.lock);
    if (!g.running || g.thread.get_id() == std::this_thread::get_id()) return;
    // exit, not quit: quit first asks every window to close, and the
    // windows leave that to their owners.
    if (g.bridge) QMetaObject::invokeMethod(g.bridge, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    thread = std::move(g.thread);
    ended = g.ended;
  }
  // A GUI thread that does not end in time is left to the process's end.
  if (ended.wait_for(kGuiWait) == std::future_status::ready) thread.join();
  else thread.detach();
  std::lock_guard guard(g.lock);
  g.running = false;
  g.stopped = true;
}

void detail::StartBackendIfWanted() {
  const char* mode = std::getenv("VX_UI");
  if (mode && std::string_view(mode) == "headless") return;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!DisplayPresent() && !(platform && *platform)) return;
  if (!GuiRunning()) StartGui();
}

bool detail::RunOnGuiThread(const std::function<void()>& fn) {
  if (OnGuiThread()) {
    fn();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  if (!Post([fn, done] {
        fn();
        done->set_value();
      }))
    return false;
  return future.wait_for(kGuiWait) == std::future_status::ready;
}

QWidget* detail::WidgetOf(WindowId window) {
  Mirror* m = G().mirror;
  return m ? m->Widget(window) : nullptr;
}

Image GrabWindow(WindowId window) {
  if (!IsWindow(window) || !StartGui()) return {};
  Image out;
  detail::RunOnGuiThread([&] {
    QWidget* w = detail::WidgetOf(window);
    if (!w) return;
    w->ensurePolished();
    out = FromQImage(w->grab().toImage());
  });
  StopAtExit();
  return out;
}

int TextWidth(const std::string& caption) {
  const QString plain = PlainCaption(caption);
  int width = -1;
  if (GuiRunning())
    detail::RunOnGuiThread([&] { width = QFontMetrics(QApplication::font()).horizontalAdvance(plain); });
  return width >= 0 ? width : kAverageCharPixels * static_cast<int>(plain.size());
}

std::vector<WindowId> TabChain(WindowId window) {
  std::vector<WindowId> chain;
  if (!IsWindow(window) || !StartGui()) return chain;
  detail::RunOnGuiThread([&] {
    QWidget* top = detail::WidgetOf(window);
    if (!top) return;
    // Once round the focus chain: each widget the key stops at stands for
    // the control of the model it belongs to.
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
      if (!top->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(top) ||
          !w->isEnabled())
        continue;
      QWidget* control = w;
      while (control != top && !control->property(kWindowProperty).isValid()) control = control->parentWidget();
      if (control == top) continue;
      const WindowId id = control->property(kWindowProperty).toULongLong();
      if (chain.empty() || chain.back() != id) chain.push_back(id);
    }
  });
  return chain;
}

bool SaveWindowImage(WindowId window, const std::string& path) {
  const Image image = GrabWindow(window);
  if (image.width == 0 || image.height == 0) return false;
  return ToQImage(image).save(QString::fromStdString(path), "PNG");
}

}  // namespace ui
