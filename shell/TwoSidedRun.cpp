#include "TwoSidedRun.h"

#include "ErrorMessage.h"
#include "sides/TwoSidedFiles.h"

#include <QThread>

QString alignmentText(const TwoSidedBoard &board)
{
    const SideTransform &t = board.transform;
    QString text = QStringLiteral("底层：左右镜像，旋转 %1°，平移 %2, %3 像素，比例 %4")
                       .arg(t.angleDegrees, 0, 'f', 2)
                       .arg(t.dx, 0, 'f', 1)
                       .arg(t.dy, 0, 'f', 1)
                       .arg(t.scale, 0, 'f', 4);
    if (board.alignment)
        text += QStringLiteral("；%1 个孔，均方根误差 %2 像素")
                    .arg(board.alignment->holes)
                    .arg(board.alignment->rmsPixels, 0, 'f', 2);
    return text + QStringLiteral("；%1 个网络").arg(board.netCount);
}

TwoSidedRun::~TwoSidedRun()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void TwoSidedRun::cancel()
{
    m_cancelled = true;
}

bool TwoSidedRun::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void TwoSidedRun::start(Request request)
{
    if (m_thread)
        m_thread->wait();
    m_cancelled = false;
    m_thread.reset(QThread::create([this, request = std::move(request)] {
        QString error, report;
        try {
            const TwoSidedBoard board = buildBoardOfSides(request.sides, m_cancelled);
            if (m_cancelled)
                return;
            report = alignmentText(board);
            QStringList written;
            writeTwoSidedFiles(board, *request.format, request.sides.topDotsPerInch,
                               request.outputPath, written);
        } catch (...) {
            error = errorMessage(std::current_exception());
        }
        if (m_cancelled)
            return;
        QMetaObject::invokeMethod(
            this, [this, error, report] { emit completed(error, report); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}
