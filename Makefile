# Narrix: `make run` builds and starts the program, `make check` runs every test,
# `make bench` the benchmarks. Each first installs the Debian packages it lacks.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = build-essential cmake pkg-config libwxgtk3.2-dev libtinyxml-dev \
  libespeak-ng-dev espeak-ng-data libpulse-dev pulseaudio pulseaudio-utils \
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool sox imagemagick zip \
  clang libclang-rt-14-dev libgtk-3-dev at-spi2-core dbus-daemon python3-pyatspi

.PHONY: all deps configure build run check bench fuzz install clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  SUDO=; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/narrix $(ARGS)

check: build
	bash tests/with-services.sh ctest --test-dir $(BUILD) --output-on-failure

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	bash tests/with-services.sh bash bench/run.sh $(BUILD)

FUZZ_SECONDS ?= 60
fuzz: deps
	bash tests/fuzz/run.sh $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD)
