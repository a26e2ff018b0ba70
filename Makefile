# The two set-up commands are `make run` and `make test`; both install the
# Debian packages and npm modules they need first (scripts/install-deps.sh):
# run only what building and running take, test (and bench) the test
# toolchain too.

SHELL := /bin/bash
BUILD_DIR := build
PROGRAM := $(BUILD_DIR)/bin/quillora-desktop
# make bench NAME=json_reader runs bench_json_reader only.
NAME ?=

# make install PREFIX=/usr/local; the default is ~/.local.
PREFIX ?= $(HOME)/.local

.PHONY: deps build run test bench clean install

deps:
	bash scripts/install-deps.sh --run

build: deps
	bash scripts/build.sh

# Without a display the X server comes first and the session bus inside it,
# so that the services the bus starts (the desktop portal) find the display.
run: build
	@if [[ -n "$${DISPLAY:-}" || -n "$${WAYLAND_DISPLAY:-}" ]]; then \
	  exec $(PROGRAM); \
	else \
	  echo "make run: no DISPLAY or WAYLAND_DISPLAY; starting under xvfb-run -a and dbus-run-session (stop it with Ctrl+C)"; \
	  GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
	    exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- $(PROGRAM); \
	fi

test:
	bash scripts/test.sh

install: build
	cmake -S native -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build $(BUILD_DIR) --target quillora-desktop
	cmake --install $(BUILD_DIR)

bench: build
	bash scripts/install-deps.sh --test
	bash scripts/bench.sh $(NAME)

clean:
	rm -rf $(BUILD_DIR) build-fuzz web/dist
