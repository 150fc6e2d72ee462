#include "preview/PrintVied.h"

#include "preview/Korrect.h"
#include "preview/PreviewButtons.h"
#include "preview/Printing.h"

#include "common/FieldTable.h"
#include "common/HoverPictureSwap.h"
#include "common/OnDemandWindow.h"
#include "common/Pictures.h"
#include "common/ScreenTwips.h"
#include "common/Twips.h"
#include "common/WindowLook.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <variant>

namespace preview {

namespace {

const QColor kPrintBackground(255, 255, 255);

std::function<void()>& FormatAction() {
    static std::function<void()> action;
    return action;
}

std::size_t Index(int k) {
    Q_ASSERT(k >= 1 && k <= common::kFieldCount);
    return static_cast<std::size_t>(k - 1);
}

// The field named by the selection text, compared as whole text with "1" to "38".
const common::FieldSpec* SelectedSpec(const QString& text) {
    for (const common::FieldSpec& spec : common::kFields)
        if (text == QString::number(spec.number))
            return &spec;
    return nullptr;
}

// A coordinate as a slider value: rounded to a whole number and brought into the
// slider's range.
void SetSliderTo(QScrollBar* slider, double twips) {
    const double clamped = std::clamp(std::round(twips), double(slider->minimum()), double(slider->maximum()));
    slider->setValue(static_cast<int>(clamped));
}

// Millimetres as a Russian reader writes them: "5,1".
QString Millimetres(double points) { return QLocale(QLocale::Russian).toString(points * 25.4 / 72.0, 'f', 1); }

// A caption as the question names it, a long one cut short.
QString Quoted(const QString& caption) {
    constexpr int kShown = 40;
    const QString text = caption.simplified();
    return text.size() <= kShown ? QStringLiteral("«%1»").arg(text)
                                 : QStringLiteral("«%1…»").arg(text.left(kShown).trimmed());
}

// Asks whether to print a page some fields of which fall past the printable area's
// edges, naming them by their captions; not printing is the answer to Return and Escape.
bool AskPrintAnyway(QWidget* parent, const Paper& paper, const std::vector<FieldOutside>& outside) {
    const QSizeF area = paper.printable();
    QStringList lines{QStringLiteral("Страница не помещается в область печати принтера: на листе %1 × %2 мм он "
                                     "печатает %3 × %4 мм.")
                          .arg(Millimetres(paper.size.width()), Millimetres(paper.size.height()),
                               Millimetres(area.width()), Millimetres(area.height()))};
    struct Edge {
        double FieldOutside::*past;
        const char* text;
    };
    for (const Edge& edge : {Edge{&FieldOutside::pastRight, "Выходят за правый край (до %1 мм): %2."},
                             Edge{&FieldOutside::pastBottom, "Выходят за нижний край (до %1 мм): %2."}}) {
        double most = 0;
        QStringList captions;
        for (const FieldOutside& field : outside) {
            if (field.*edge.past <= 0)
                continue;
            most = std::max(most, field.*edge.past);
            if (!captions.contains(Quoted(field.caption)))
                captions << Quoted(field.caption);
        }
        if (!captions.isEmpty())
            lines << QString::fromUtf8(edge.text).arg(Millimetres(most / common::kTwipsPerPoint),
                                                      captions.join(QStringLiteral(", ")));
    }
    lines << QStringLiteral(
        "То, что за краем, принтер не напечатает. Напечатать страницу как есть? Чтобы всё "
        "поместилось, сдвиньте эти поля ползунками.");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Печать данных"), lines.join(QLatin1Char('\n')),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("PrintFitQuestion"));
    QPushButton* print = box.addButton(QStringLiteral("Напечатать как есть"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(QStringLiteral("Не печатать"), QMessageBox::RejectRole);
    box.setDefaultButton(skip);
    box.setEscapeButton(skip);
    box.exec();
    return box.clickedButton() == print;
}

QLineEdit* MakeReadout(QWidget* parent, const QString& name) {
    auto* readout = new QLineEdit(QStringLiteral("0"), parent);
    readout->setObjectName(name);
    readout->setFrame(false);
    readout->setEnabled(false);
    QPalette palette = readout->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, common::kWindowBackground);
    readout->setPalette(palette);
    return readout;
}

}  // namespace

FieldArea::FieldArea(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FieldArea::mousePressEvent(QMouseEvent* event) { event->accept(); }

void FieldArea::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

PrintVied::PrintVied()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      mBackground(common::kWindowBackground) {
    setObjectName(QStringLiteral("PrintVied"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setWindowIcon(common::ProgramIcon());
    setFixedSize(mScale.px(kClientWidth), mScale.px(kClientHeight));

    for (const common::FieldSpec& spec : common::kFields) {
        common::PreviewField& f = mFields[Index(spec.number)];
        f.left = spec.left;
        f.top = spec.top;
        f.width = spec.width;
        f.height = spec.height;
        f.align = spec.align;
        auto* area = new FieldArea(this);
        area->setObjectName(QStringLiteral("Label%1").arg(spec.number));
        const int k = spec.number;
        connect(area, &FieldArea::clicked, this, [this, k] { SelectPreviewField(k); });
        mAreas[Index(k)] = area;
        placeFieldArea(k);
    }

    // The two picture buttons with their pointer rule; the store's pictures are also kept
    // in the design's hidden frame, one image control per picture.
    mButtons = new common::HoverPictureSwap(this, kPreviewButtons, kPreviewBackgroundResetSet);
    mFrame1 = new QFrame(this);
    mFrame1->setObjectName(QStringLiteral("Frame1"));
    mFrame1->setGeometry(mScale.rect(120, 7080, 4575, 735));
    int storeLeft = 120;
    for (int b = 0; b < mButtons->count(); ++b) {
        const common::PictureButtonSpec& spec = kPreviewButtons[static_cast<std::size_t>(b)];
        const QPixmap pictures[] = {mButtons->store().normal[static_cast<std::size_t>(b)],
                                    mButtons->store().hover[static_cast<std::size_t>(b)]};
        const char* names[] = {spec.normalStore, spec.hoverStore};
        for (int i = 0; i < 2; ++i) {
            auto* image = new QLabel(mFrame1);
            image->setObjectName(QLatin1String(names[i]));
            image->setPixmap(pictures[i]);
            image->setGeometry(mScale.rect(storeLeft, 120, 525, 525));
            storeLeft += 600;
        }
    }
    mFrame1->hide();
    common::PictureButton* print = mButtons->button(kPrintButton);
    common::PictureButton* format = mButtons->button(kFormatButton);
    mImage1 = print;
    mImage2 = format;
    connect(print, &common::PictureButton::clicked, this, &PrintVied::PrintLayout);
    connect(format, &common::PictureButton::clicked, this, [] {
        if (FormatAction())
            FormatAction()();
    });

    mHScroll1 = new QScrollBar(Qt::Horizontal, this);
    mHScroll1->setObjectName(QStringLiteral("HScroll1"));
    mHScroll1->setGeometry(mScale.rect(0, 8280, 11655, 255));
    mHScroll1->setRange(0, kMaxX);
    mHScroll1->setSingleStep(20);
    mHScroll1->setPageStep(500);
    mHScroll1->setFocusPolicy(Qt::StrongFocus);
    mVScroll1 = new QScrollBar(Qt::Vertical, this);
    mVScroll1->setObjectName(QStringLiteral("VScroll1"));
    mVScroll1->setGeometry(mScale.rect(11640, 0, 255, 8295));
    mVScroll1->setRange(0, kMaxY);
    mVScroll1->setSingleStep(20);
    mVScroll1->setPageStep(500);
    mVScroll1->setFocusPolicy(Qt::StrongFocus);
    // valueChanged comes on every move of a dragged thumb and on every change of the
    // value by the user or by code, never for the value the slider already holds.
    connect(mHScroll1, &QScrollBar::valueChanged, this, &PrintVied::TrackSliderX);
    connect(mVScroll1, &QScrollBar::valueChanged, this, &PrintVied::TrackSliderY);

    mText2 = MakeReadout(this, QStringLiteral("Text2"));
    mText2->setGeometry(mScale.rect(9360, 7800, 975, 285));
    mText3 = MakeReadout(this, QStringLiteral("Text3"));
    mText3->setGeometry(mScale.rect(10440, 7800, 975, 285));
    // The read-outs are disabled: the pointer over them is over the background.
    mButtons->addBackgroundControl(mText2);
    mButtons->addBackgroundControl(mText3);

    mText1 = new QLineEdit(this);
    mText1->setObjectName(QStringLiteral("Text1"));
    mText1->setGeometry(mScale.rect(3000, 8040, 2055, 285));
    mText1->hide();

    setTabOrder(mVScroll1, mHScroll1);
    mVScroll1->setFocus();
}

PrintVied::~PrintVied() = default;

common::PreviewField& PrintVied::fieldRef(int k) { return mFields[Index(k)]; }

const common::PreviewField& PrintVied::field(int k) const { return mFields[Index(k)]; }

void PrintVied::placeFieldArea(int k) {
    const common::PreviewField& f = field(k);
    FieldArea* area = mAreas[Index(k)];
    area->setGeometry(mScale.rect(f.left, f.top, f.width, f.height));
    area->setVisible(f.visible);
    update();
}

void PrintVied::setFieldTop(int k, double twips) {
    fieldRef(k).top = twips;
    placeFieldArea(k);
}

void PrintVied::setFieldLeft(int k, double twips) {
    fieldRef(k).left = twips;
    placeFieldArea(k);
}

double PrintVied::fieldTop(int k) const { return field(k).top; }

double PrintVied::fieldLeft(int k) const { return field(k).left; }

void PrintVied::setCaption(int k, const QString& text) {
    fieldRef(k).caption = text;
    update();
}

QString PrintVied::caption(int k) const { return field(k).caption; }

void PrintVied::setFieldVisible(int k, bool shown) {
    fieldRef(k).visible = shown;
    placeFieldArea(k);
}

bool PrintVied::isFieldVisible(int k) const { return field(k).visible; }

void PrintVied::setFieldBold(int k, bool bold) {
    fieldRef(k).bold = bold;
    update();
}

void PrintVied::setFieldItalic(int k, bool italic) {
    fieldRef(k).italic = italic;
    update();
}

void PrintVied::setFieldFontName(int k, const QString& name) {
    fieldRef(k).fontName = name;
    update();
}

void PrintVied::setFieldFontSize(int k, double points) {
    fieldRef(k).pointSize = points;
    update();
}

void PrintVied::LoadFieldPositions() {
    // Top, then left, field by field. A slot that holds no number leaves that coordinate
    // at its design value.
    for (const common::FieldSpec& spec : common::kFields) {
        if (const auto y = PlacementOf(korrect().text(spec.ySlot), kMaxY).twips)
            setFieldTop(spec.number, *y);
        if (const auto x = PlacementOf(korrect().text(spec.xSlot), kMaxX).twips)
            setFieldLeft(spec.number, *x);
    }
}

void PrintVied::setCaptionColours(int selected) {
    for (int k = 1; k <= common::kFieldCount; ++k)
        fieldRef(k).colour = k == selected ? common::TextColour::Selection : common::TextColour::ButtonText;
    update();
}

void PrintVied::SelectPreviewField(int k) {
    // The selection is written first: the sliders' handlers move the field it names.
    mText1->setText(QString::number(k));
    // The sliders take the stored coordinates; a slot that holds no number left the field
    // where it stands (its design place), and the slider takes that place, so that a move
    // starts from where the field is seen.
    const common::FieldSpec& spec = common::Field(k);
    SetSliderTo(mVScroll1, PlacementOf(korrect().text(spec.ySlot), kMaxY).twips.value_or(fieldTop(k)));
    SetSliderTo(mHScroll1, PlacementOf(korrect().text(spec.xSlot), kMaxX).twips.value_or(fieldLeft(k)));
    setCaptionColours(k);
}

void PrintVied::TrackSliderX() {
    trackSlider({mHScroll1, &common::FieldSpec::xSlot, kMaxX, &PrintVied::setFieldLeft, mText3});
}

void PrintVied::TrackSliderY() {
    trackSlider({mVScroll1, &common::FieldSpec::ySlot, kMaxY, &PrintVied::setFieldTop, mText2});
}

void PrintVied::trackSlider(const SliderAxis& axis) {
    const common::FieldSpec* spec = SelectedSpec(mText1->text());
    if (!spec)
        return;
    const int slot = spec->*axis.slot;
    korrect().setText(slot, QString::number(axis.slider->value()));
    if (const auto twips = PlacementOf(korrect().text(slot), axis.maxTwips).twips)
        (this->*axis.place)(spec->number, *twips);
    axis.readout->setText(korrect().text(slot));
}

void PrintVied::setBackground(const QColor& colour) {
    mBackground = colour;
    update();
}

void PrintVied::PrintLayout() {
    for (int k = 1; k <= common::kFieldCount; ++k)
        fieldRef(k).colour = common::TextColour::ButtonText;
    update();
    setWorkingControlsVisible(false);
    setBackground(kPrintBackground);

    // While the question is up the window keeps its print look: it shows the page as
    // it would go to paper, which is what the user is asked about.
    const PrintResult result = PrintOnDestination(
        mFields, QApplication::font(),
        [this](const Paper& paper, const auto& outside) { return AskPrintAnyway(this, paper, outside); });

    if (!std::holds_alternative<Sent>(result)) {
        // Nothing went to paper: give the window its working look back and say why,
        // unless the user chose so.
        setWorkingControlsVisible(true);
        setBackground(common::kWindowBackground);
        if (const QString* failure = std::get_if<QString>(&result)) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Печать данных"),
                            QStringLiteral("Страница не напечатана. %1").arg(*failure), QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("PrintFailedMessage"));
            box.exec();
        }
        return;
    }

    // The vertical slider is back already while the message is up; the rest after it.
    mVScroll1->show();
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Печать данных"),
                        QStringLiteral("На принтер отправлена печат"), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("PrintSentMessage"));
        box.exec();
    }
    setWorkingControlsVisible(true);
    setBackground(common::kWindowBackground);
}

void PrintVied::setWorkingControlsVisible(bool shown) {
    // The controls that are not part of the page: the sliders, their readouts and the
    // two picture buttons.
    for (QWidget* control : std::initializer_list<QWidget*>{mVScroll1, mHScroll1, mText2, mText3, mImage1, mImage2})
        control->setVisible(shown);
}

void PrintVied::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), mBackground);
    PaintFields(painter, mFields, common::TwipsToDevice(mScale.dpi), QApplication::font());
}

PrintVied& printVied() { return common::OnDemandWindow<PrintVied>::get(); }

bool PrintViedExists() { return common::OnDemandWindow<PrintVied>::exists(); }

void ShowPreview() {
    PrintVied& window = printVied();
    if (!window.centredOnce()) {
        common::CentreOnScreen(window, common::Centring::Frame);
        window.markCentred();
    }
    common::ShowAndRaise(window);
}

void SetOpenFormatWindow(std::function<void()> action) { FormatAction() = std::move(action); }

}  // namespace preview
