// What a drawing costs Qt itself on this machine, with next to nothing painted: one or two
// windows, each with a 50-pixel square that changes colour, redrawn every 36 ms (the window's
// shortest drawing period) for a number of seconds. Prints the processor time the process
// used, in percent of one core: the floor under scripts/latency's drawing figures.
//
// Run by hand under a display: bin/drawing_floor [WINDOWS [SECONDS]], e.g.
//   xvfb-run -a -s "-screen 0 1400x800x24" build/bin/drawing_floor 2 20
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class Square final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), (++paintings_ & 1) != 0 ? Qt::red : Qt::blue);
    }

  private:
    int paintings_ = 0;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int windows = argc > 1 ? std::max(0, std::atoi(argv[1])) : 2;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    std::vector<std::unique_ptr<QWidget>> shown;
    std::vector<Square*> squares;
    for (int i = 0; i < windows; ++i) {
        auto window = std::make_unique<QWidget>();
        window->resize(700, 500);
        auto* square = new Square(window.get());
        square->setGeometry(10, 10, 50, 50);
        window->show();
        squares.push_back(square);
        shown.push_back(std::move(window));
    }
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    int drawings = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        for (Square* s : squares) s->update();
        ++drawings;
    });
    // A few seconds to settle (the windows mapped, the first paintings done), then measure.
    double cpuAtStart = 0.0;
    QElapsedTimer clock;
    QTimer::singleShot(3000, [&] {
        cpuAtStart = cpuSeconds();
        clock.start();
        drawings = 0;
        if (windows > 0) beat.start(36);
    });
    QTimer::singleShot(3000 + seconds * 1000, [&] {
        const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
        std::printf("%d window(s), %.1f drawings/s: %.2f %% of a core\n", windows, drawings / wall,
                    100.0 * (cpuSeconds() - cpuAtStart) / wall);
        app.quit();
    });
    return app.exec();
}
