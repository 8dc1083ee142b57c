#pragma once

#include "colour/CopperPicks.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <mutex>

class ObjectIndex;

// Recognises the objects of the window's picture on a worker thread below the window's priority:
// in the copper a conversion would take, by the same rule and at the same resolution. Works only
// while active, and again after every change of the picture, the colour list or the resolution,
// once the changes have paused for a moment; a change cancels the recognition under way, whose
// objects are never shown.
class ObjectRecognition : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Inactive,
        Working,      // a change waits or is being recognised
        Done,         // objects() follow the latest picture, colours and resolution
        NoResolution, // the resolution is not one objects can be recognised at
        Failed,       // too little memory
    };

    explicit ObjectRecognition(QObject *parent = nullptr);
    ~ObjectRecognition() override;

    // The Format_BGR888 picture, which stays the caller's: call pictureAboutToChange before
    // replacing one, and pictureChanged after.
    void setPicture(const QImage *picture) { m_picture = picture; }
    // Call before the picture's pixels change or it is replaced: returns once the worker no longer
    // reads it. Its objects are dropped.
    void pictureAboutToChange();
    // Call after the picture changed (load, mirror).
    void pictureChanged();
    void setPicks(const CopperPicks &picks);
    // 0 when there is none to recognise objects at.
    void setDotsPerInch(int dotsPerInch);
    void setActive(bool active);

    State state() const;
    // The latest objects, or none. While a change is being recognised these are the ones before.
    std::shared_ptr<const ObjectIndex> objects() const { return m_objects; }

signals:
    // The state or the objects changed.
    void changed();

private:
    struct Job;

    void inputsChanged();
    void start();
    void cancel();
    void recognise(Job &job) const;
    void finished(const std::shared_ptr<Job> &job);

    const QImage *m_picture = nullptr;
    bool m_pictureChanging = false;
    CopperPicks m_picks;
    int m_dotsPerInch = 0;
    bool m_active = false;
    bool m_stale = true; // the objects do not follow the latest inputs
    bool m_failed = false;
    std::shared_ptr<const ObjectIndex> m_objects;
    std::shared_ptr<Job> m_job; // under way or waiting for the worker
    QTimer m_pause;
    QThreadPool m_worker;
    mutable std::mutex m_pictureReading; // held by the worker while it reads the picture
};
