// Runs at document start in every app window's top frame, before any page
// script. The host prepends nothing and appends the call with this view's
// values: (function (init) {...})({"label":...,"token":...,"version":...}).
// Events arrive through deliver(name, payloadJson), called by the host with
// both values as arguments, never as script text.
(function (init) {
  'use strict';
  var subscribers = [];
  var shell = {
    label: String(init.label),
    token: String(init.token),
    platform: 'linux',
    version: String(init.version),
    deliver: function (name, payloadJson) {
      var payload;
      try {
        payload = JSON.parse(payloadJson);
      } catch (e) {
        return false;
      }
      var current = subscribers.slice();
      for (var i = 0; i < current.length; i++) {
        try {
          current[i](name, payload);
        } catch (e) {
          // One failing listener must not starve the others.
          setTimeout(function () { throw e; }, 0);
        }
      }
      return true;
    },
    subscribe: function (fn) {
      subscribers.push(fn);
      return function () {
        var at = subscribers.indexOf(fn);
        if (at >= 0) subscribers.splice(at, 1);
      };
    },
  };
  Object.defineProperty(window, '__RAVO_SHELL__', {
    value: Object.freeze(shell),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
