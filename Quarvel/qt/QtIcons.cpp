/*
 * Paints the program's toolbar and window icons with QPainter onto transparent pixmaps. ForCommand
 * picks a drawing helper by command id and passes it an inset rectangle. Each helper sets the pen
 * and brush it needs. Ids without a case get a light gray frame. The helpers share one painter, so
 * a pen or font a helper changes stays changed for anything drawn after it in the same call.
 */
#include "QtIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "CommandIds.h"

namespace {

void Page(QPainter& p, const QRectF& r, const QColor& fill)
{
    QPainterPath path;
    // The cut corner is 35% of the width. For the New button at 18x16, the page is 11 wide, so the
    // top edge stops 3.85 short of the right and the corner drops 3.85.
    const qreal fold = r.width() * 0.35;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(fill);
    p.drawPath(path);
    // These two lines draw the folded flap's edges inside the cut corner.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void Folder(QPainter& p, const QRectF& r)
{
    p.setBrush(QColor(0xE8, 0xC0, 0x50));
    // The body starts 3 pixels down to leave room for the tab above it, which is 45% of the width
    // and 2 high.
    p.drawRect(QRectF(r.left(), r.top() + 3, r.width(), r.height() - 3));
    p.drawRect(QRectF(r.left(), r.top() + 1, r.width() * 0.45, 2));
}

void Disk(QPainter& p, const QRectF& r)
{
    p.setBrush(QColor(0x30, 0x50, 0xA0));
    p.drawRect(r);
    p.setBrush(Qt::white);
    // Over the blue body go a white label across the top 40% and a gray shutter bar 4 pixels above
    // the bottom.
    p.drawRect(QRectF(r.left() + 3, r.top() + 1, r.width() - 6, r.height() * 0.4));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRect(QRectF(r.left() + 4, r.bottom() - 4, r.width() - 8, 3));
}

void Rack(QPainter& p, const QRectF& r, bool withPlus)
{
    p.setBrush(QColor(0x70, 0x70, 0x78));
    // The body leaves 4 pixels free on the right for the plus sign.
    p.drawRect(QRectF(r.left(), r.top() + 3, r.width() - 4, r.height() - 6));
    p.setPen(QColor(0x40, 0xE0, 0x40));
    p.drawPoint(QPointF(r.left() + 3, r.top() + 6));
    // The pen goes back to black after the green light dot. The plus then sets its own thicker
    // green pen.
    p.setPen(Qt::black);
    if (withPlus) {
        p.setPen(QPen(QColor(0x00, 0x90, 0x00), 2));
        p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 6));
        p.drawLine(QPointF(r.right() - 6, r.top() + 3), QPointF(r.right(), r.top() + 3));
    }
}

void Key(QPainter& p, const QRectF& r)
{
    p.setBrush(QColor(0xD0, 0xA0, 0x20));
    // The key's bow is a fixed 7-pixel circle. Its blade runs from the bow to 2 pixels short of
    // the right edge, with one tooth near the end.
    p.drawEllipse(QRectF(r.left(), r.top() + 4, 7, 7));
    p.drawRect(QRectF(r.left() + 6, r.top() + 6.5, r.width() - 8, 2));
    p.drawRect(QRectF(r.right() - 4, r.top() + 8, 1.5, 3));
    p.setPen(QPen(QColor(0x00, 0x90, 0x00), 2));
    p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 5));
    p.drawLine(QPointF(r.right() - 5.5, r.top() + 2.5), QPointF(r.right() - 0.5, r.top() + 2.5));
}

void Cross(QPainter& p, const QRectF& r)
{
    // The cross uses a 2.5-pixel red pen with round caps. Both diagonals stop 2 pixels inside the
    // rectangle.
    p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft() + QPointF(2, 2), r.bottomRight() - QPointF(2, 2));
    p.drawLine(QPointF(r.right() - 2, r.top() + 2), QPointF(r.left() + 2, r.bottom() - 2));
}

void Sheet(QPainter& p, const QRectF& r)
{
    Page(p, r, Qt::white);
    p.setPen(QColor(0x30, 0x30, 0x90));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(r.left() + 2, r.top() + 5 + 3 * i), QPointF(r.right() - 2, r.top() + 5 + 3 * i));
}

void Rename(QPainter& p, const QRectF& r)
{
    p.setBrush(Qt::white);
    // A field box with a short text line, then a blue caret at x+10 that stands taller than the
    // box.
    p.drawRect(QRectF(r.left(), r.top() + 4, r.width() - 1, 7));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(r.left() + 2, r.top() + 7.5), QPointF(r.left() + 8, r.top() + 7.5));
    p.setPen(QPen(QColor(0x20, 0x20, 0xC0), 1.5));
    p.drawLine(QPointF(r.left() + 10, r.top() + 2), QPointF(r.left() + 10, r.bottom() - 1));
}

void Help(QPainter& p, const QRectF& r)
{
    p.setBrush(QColor(0x20, 0x60, 0xC0));
    p.drawEllipse(r.adjusted(1, 0, -1, 0));
    p.setPen(Qt::white);
    QFont f = p.font();
    // The font size follows the rectangle. For a 16-high icon, r is 13 high, so the question mark
    // is 10 pixels.
    f.setPixelSize(static_cast<int>(r.height() - 3));
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, "?");
}

} // namespace

namespace QtIcons {

QIcon ForCommand(UINT id, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    // The inset of 1.5 on every side puts 1-pixel strokes on pixel centres. An 18x16 icon gives a
    // 15x13 rectangle at (1.5, 1.5).
    const QRectF r(1.5, 1.5, width - 3, height - 3);
    switch (id) {
    case ID_FILE_NEW_CONFIGURATION:
        // The page and the properties sheet are drawn 4 narrower, centred in the rectangle.
        Page(p, QRectF(r.left() + 2, r.top(), r.width() - 4, r.height()), Qt::white);
        break;
    case ID_FILE_OPEN_CONFIGURATION:
        Folder(p, r);
        break;
    case ID_FILE_SAVE_CONFIGURATION:
    case ID_FILE_SAVE_RESOURCES:
        Disk(p, QRectF(r.left() + 1, r.top(), r.width() - 2, r.height()));
        break;
    case ID_OPERATIONS_ADD_EQUIPMENT:
        Rack(p, r, true);
        break;
    case ID_OPERATIONS_ADD_DEVICE:
        Key(p, r);
        break;
    case ID_OPERATIONS_REMOVE:
        Cross(p, r);
        break;
    case ID_OPERATIONS_PROPERTIES:
    case ID_RESOURCE_PROPERTIES:
        Sheet(p, QRectF(r.left() + 2, r.top(), r.width() - 4, r.height()));
        break;
    case ID_OPERATIONS_RENAME:
    case ID_RESOURCE_RENAME:
        Rename(p, r);
        break;
    case ID_HELP_TOPICS:
        Help(p, r);
        break;
    default:
        p.setBrush(QColor(0xD8, 0xD8, 0xD8));
        p.drawRect(r);
        break;
    }
    return QIcon(pixmap);
}

} // namespace QtIcons
