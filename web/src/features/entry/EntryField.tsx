import { useState, type InputHTMLAttributes, type ReactNode } from "react";
import { fieldLabelStyle, inputStyle } from "./entryStyle";

export interface EntryFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "style" | "onChange" | "value"> {
  id: string;
  label: string;
  value: string;
  onValue: (value: string) => void;
  testId: string;
  // Beside the label, at the right (the address help toggle).
  labelAside?: ReactNode;
  // Between the label and the input (the address guide in the narrow card).
  beforeInput?: ReactNode;
  // Inside the input at its right end (the password's show toggle).
  trailing?: ReactNode;
  // Under the input.
  hint?: ReactNode;
}

export function EntryField({ id, label, value, onValue, testId, labelAside, beforeInput, trailing, hint, ...input }: EntryFieldProps) {
  const [focused, setFocused] = useState(false);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "baseline", justifyContent: "space-between", gap: 12 }}>
        <label htmlFor={id} style={fieldLabelStyle()}>
          {label}
        </label>
        {labelAside}
      </div>
      {beforeInput}
      <div style={{ position: "relative" }}>
        <input
          {...input}
          id={id}
          data-testid={testId}
          value={value}
          onChange={(e) => onValue(e.target.value)}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          style={{ ...inputStyle(focused), ...(trailing ? { paddingRight: 44 } : {}) }}
        />
        {trailing && <div style={{ position: "absolute", top: 0, right: 4, bottom: 0, display: "flex", alignItems: "center" }}>{trailing}</div>}
      </div>
      {hint}
    </div>
  );
}
