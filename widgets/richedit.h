#pragma once
// The rich-text box of the start window. Pastes and drops go through one
// checked path: Qt 6.4 dereferences a null pointer when it is handed
// clipboard data with no formats at all (an empty clipboard under X11).

#include <QTextEdit>

class RichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit RichEdit(QWidget *parent);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
