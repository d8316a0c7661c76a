// CTVKStatusBar: the main window's status bar. Its panes are fixed-width
// labels (the first one stretches) carrying the indicator ids (102, 124, 131, 125); the
// frame sets their texts by index, and nothing else reaches them (Qt's
// status tips and temporary messages are kept out by the frame). A left
// double click on a pane reports its id. At least 20 pixels high; painted by
// the visual manager. UI thread only.
#pragma once

#include <QLabel>
#include <QStatusBar>

#include <vector>

class CTVKStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct Pane {
        unsigned id = 0;
        int width = 0;
        bool stretch = false;
    };

    explicit CTVKStatusBar(QWidget *parent = nullptr);

    // Replaces the panes.
    void SetIndicators(const std::vector<Pane> &panes);
    int PaneCount() const { return static_cast<int>(m_labels.size()); }
    // The pane's index by id; -1 when no pane has it.
    int CommandToIndex(unsigned id) const;
    unsigned GetItemID(int index) const;
    bool SetPaneText(int index, const QString &text);
    QString GetPaneText(int index) const;
    // The pane's rectangle in the bar's coordinates.
    QRect GetItemRect(int index) const;
    QLabel *PaneLabel(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void paneDoubleClicked(unsigned id, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<QLabel *> m_labels;
};
