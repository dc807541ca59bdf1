#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The menu entry of the main window's top bar: the menu icon and the title
// "KALVETOR UI", highlighted under the mouse. A click anywhere on it is one
// Clicked, however the click travels between the icon, the title and the
// panel.
class TMenuPanel : public QWidget {
    Q_OBJECT
public:
    TMenuPanel(const QIcon& Icon, QWidget* Parent = nullptr);

    QLabel* Title() const { return FTitle; }
    QToolButton* Image() const { return FImage; }

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void SetHighlight(bool On);

    QToolButton* FImage = nullptr;
    QLabel* FTitle = nullptr;
};
