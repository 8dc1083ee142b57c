#pragma once

#include "TwoSidedInputs.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <memory>

struct TwoSidedBoard;

// Works out, on a worker below the window's priority, what the window shows of both sides: the
// board of both (alignment and nets, as a conversion finds them) and the one picture the window
// wants, the bottom scan laid onto the top or both seen through (each as large as the top: only
// the one shown is kept). Again after every change of either side, once the changes have paused
// for a moment; a change cancels the work under way. The views before stay until new ones are
// made.
class TwoSidedViews : public QObject
{
    Q_OBJECT

public:
    using Inputs = TwoSidedInputs;

    enum class Picture
    {
        None,
        AlignedBottom, // the bottom scan in the top's frame
        SeeThrough,
    };

    struct Views
    {
        std::shared_ptr<const TwoSidedBoard> board;
        Picture kind = Picture::None;
        QImage picture; // of that kind
    };

    enum class State
    {
        Incomplete, // a picture, its colours or a resolution is missing
        Working,
        Aligned, // views() follow the latest inputs
        Failed,  // the sides do not align: failure() says why
    };

    explicit TwoSidedViews(QObject *parent = nullptr);
    ~TwoSidedViews() override;

    // Returns whether they changed. Views of other pictures go at once; views of other colours
    // or resolutions stay until the new ones are made.
    bool setInputs(const Inputs &inputs);

    // The picture the window shows; another one is made once the board is, and the one before
    // goes. None lets it go at once.
    void setWantedPicture(Picture wanted);

    State state() const;
    QString failure() const { return m_failure; }
    // The latest views, or none. While new inputs are worked out these are the ones before.
    std::shared_ptr<const Views> views() const { return m_views; }

signals:
    void changed();

private:
    struct Job;

    void start();
    void cancel();
    static void work(Job &job);
    void finished(const std::shared_ptr<Job> &job);

    void startPicture();

    Inputs m_inputs;
    Picture m_wanted = Picture::None;
    bool m_stale = false;
    QString m_failure;
    std::shared_ptr<const Views> m_views;
    std::shared_ptr<Job> m_job;
    QTimer m_pause;
    QThreadPool m_worker;
};
